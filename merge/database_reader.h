// Reads one input database from front to back: the file header, the blocks,
// their strings and the end information, with their progress and error
// messages. Both input passes read through here; what each does with a
// string is its StringHandler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/coding.h"
#include "db/string_table.h"
#include "merge/run.h"

namespace tessivar {

struct StringRecord {
  int32_t block;
  int32_t index;  // position under its block header, from 0
  StringLayout layout;
  const uint8_t* bytes;  // the whole string, from its string ID
  StringName name;       // set once the string is read whole
};

class StringHandler {
 public:
  virtual ~StringHandler() = default;
  virtual void blockHeader(int32_t /*block*/) {}
  // The string's form and size are known, its bytes after the first five not
  // yet read. false: the string needs a slot that its block does not have.
  virtual bool head(const StringRecord& string) = 0;
  // The whole string, its name ending inside it. false as for head().
  virtual bool body(const StringRecord& string) = 0;
};

// Reads the database at path; returns 0 or the exit code of the run after its
// message has been printed.
int32_t readDatabase(Run& run, const std::string& path, StringHandler& handler);

}  // namespace tessivar
