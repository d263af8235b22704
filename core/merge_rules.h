// The two questions of the merge that every command and the page ask: does
// a string take a slot of its block, and which copies of a name stand once
// a load order is merged. The passes, check, find, the load order's report
// and the page's versions all answer them here.
#pragma once

#include <cstdint>
#include <vector>

namespace tessivar {

// How a merge reads a file: as the foreground, every string of a block
// takes a slot; as the background, only the first string of each name.
enum class ReadAs { kForeground, kBackground };

// Whether a string takes one of its block's slots: as a foreground every
// string does; as a background only one with a name that the block does not
// hold yet. A background string without a name is never added.
inline bool takesSlot(ReadAs as, bool named, bool nameHeld) {
  return as == ReadAs::kForeground || (named && !nameHeld);
}

// Which copies of one name in one block stand after a load order whose last
// input is `last`. `holders` gives, for each copy in load order and then in
// file order, the input that holds it. The last input keeps every copy it
// holds, as a foreground does; otherwise the latest input that holds the
// name keeps its first copy, and the rest are dropped. A copy without a
// name stands only in the last input.
std::vector<bool> standingCopies(const std::vector<int32_t>& holders, int32_t last, bool named);

}  // namespace tessivar
