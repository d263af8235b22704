// Checks one database by exactly the rules a merge reads it with, as the
// foreground or as the background, and notes what the merge accepts but is
// very likely a mistake. It streams the file: memory stays small whatever
// its size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/fault.h"
#include "core/merge_rules.h"

namespace tessivar {

class DatabaseVisitor;

struct Warning {
  enum class Kind {
    kDatabaseSize,   // the database size field disagrees with the blocks' bytes
    kBlockSize,      // a block size field disagrees with its strings' bytes
    kRepeatedBlock,  // a Block_ID met again
    kRepeatedName,   // a name met again in its block: a merge only sees the first
    kOtherForm,      // the size field reads as the short form but looks written in the long
    kEmptyName,      // a background never adds it
    kTrailingBytes,  // bytes after the end information, which a merge never reads
  };
  Kind kind;
  int64_t offset;       // where the item starts
  int32_t block = -1;
  int32_t string = -1;  // index under its block header
  int64_t stated = 0;   // sizes: what the field says
  int64_t actual = 0;   // sizes: the bytes there are; trailing bytes: how many
  std::string name = {};
};

// A block whose size field disagrees with where its strings really end: a
// hand edit that forgot the field makes the reading go wrong further on.
struct SizeFieldCause {
  int32_t block;
  int64_t offset;  // of its block header
  int32_t stated;  // what its size field says
  int64_t actual;  // the bytes its strings take, read one after another
};

struct CheckReport {
  std::string path;
  std::optional<Fault> fault;  // nothing: a merge accepts the file
  // With a fault: the block whose size field most likely led to it.
  std::optional<SizeFieldCause> likelyCause;
  int32_t blocks = 0;          // block headers read
  int32_t strings = 0;         // strings read whole
  std::vector<Warning> warnings;
};

CheckReport checkDatabase(Env& env, const std::string& path, ReadAs as = ReadAs::kForeground);

class Checker;

// The same check made alongside another reading of the file: its visitor
// sees the reading, and finish() gives the report once it is over.
class DatabaseCheck {
 public:
  DatabaseCheck(const std::string& path, ReadAs as = ReadAs::kForeground);
  ~DatabaseCheck();
  DatabaseVisitor& visitor();
  // The report, the reading having ended with `fault` or none.
  CheckReport finish(Env& env, const std::optional<Fault>& fault);

 private:
  CheckReport report_;
  std::unique_ptr<Checker> checker_;
};

}  // namespace tessivar
