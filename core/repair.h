// Mends what check finds in a database that a merge would trip on or hide:
// size fields, later copies of a name, a Block_ID met again, bytes after
// the end. Everything else stays: kept strings keep their payloads, blocks
// their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/fault.h"
#include "core/string_table.h"

namespace tessivar {

struct RepairChange {
  enum class Kind {
    kDatabaseSize,   // the database size field, recomputed
    kBlockSize,      // a block size field, recomputed
    kStringSize,     // a string's size field, written as the writer writes it
    kRepeatedName,   // a later copy of a name in its block, dropped
    kRepeatedBlock,  // a Block_ID met again: its strings joined to the first block of it
    kTrailingBytes,  // bytes after the end information, dropped
  };
  Kind kind;
  int64_t offset;
  int32_t block = -1;
  int32_t string = -1;     // index under its block header
  int64_t stated = 0;      // sizes: what the field said
  int64_t actual = 0;      // sizes: the bytes there are; trailing bytes: how many
  std::string was = {};    // sizes: the field's bytes
  std::string now = {};    // sizes: the bytes written instead
  std::string name = {};   // a repeated name
};

struct Repair {
  std::vector<RepairChange> changes;  // in file order
  std::vector<int32_t> order;         // the Block_IDs, in the order first met
  int32_t strings = 0;                // written
  int32_t nameless = 0;               // strings without a name, kept as a foreground keeps them
  int32_t repeatsKept = 0;            // later copies of a name kept when asked to
};

// Reads the database at `db` into `table`, mended; a file that cannot be
// read to its end is refused with its fault.
std::optional<Fault> repairDatabase(Env& env, const std::string& db, bool keepRepeats, StringTable& table,
                                    Repair& repair);

}  // namespace tessivar
