// A mod's changes only: the smallest foreground that, merged over the
// original as its background, gives the modified database's strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/fault.h"
#include "core/string_table.h"

namespace tessivar {

// What a delta cannot say: the merge would not give MODIFIED's strings.
struct Unsayable {
  enum class Kind {
    kDeleted,   // ORIGINAL's name MODIFIED lacks: the background fills it back in
    kNameless,  // a string of MODIFIED without a name, which nothing can match
    kRepeated,  // a later copy of a name MODIFIED holds twice: a merge keeps the first
    kOrder,     // the block's strings would stand in another order
  };
  Kind kind;
  int32_t block;
  std::string name;    // empty for kOrder
  int32_t index = -1;  // the string's index under its block header: ORIGINAL's for kDeleted, else MODIFIED's
};

struct DeltaBlock {
  int32_t block;
  int64_t added = 0;      // names ORIGINAL's block lacks
  int64_t changed = 0;    // names whose bytes differ from ORIGINAL's version
  int64_t unchanged = 0;  // left to the background
};

struct Delta {
  std::vector<DeltaBlock> blocks;    // every block MODIFIED has, ascending
  std::vector<Unsayable> unsayable;  // by block, then in file order
  // The strings the delta holds: added and changed.
  int64_t strings() const {
    int64_t n = 0;
    for (const DeltaBlock& b : blocks) n += b.added + b.changed;
    return n;
  }
};

// Where making a delta stopped: the fault, and which input (0 ORIGINAL, 1
// MODIFIED) it is about.
struct DeltaFailure {
  Fault fault;
  int32_t input;
};

// Reads ORIGINAL and MODIFIED and leaves the delta in `table`, to be
// written: per block, every string of MODIFIED whose name ORIGINAL's block
// lacks or whose bytes differ from the version of it that stands there (its
// first), in MODIFIED's order. A block without such strings is present only
// where no string of ORIGINAL would stand in it, so that the merge has every
// block MODIFIED has; an empty delta has no blocks.
std::optional<DeltaFailure> makeDelta(Env& env, const std::string& original, const std::string& modified,
                                      StringTable& table, Delta& delta);

}  // namespace tessivar
