/*
 * Decides which copies of a name stand once a load order is merged, from the inputs that hold
 * them.
 */
#include "core/merge_rules.h"

#include <algorithm>

namespace tessivar {

std::vector<bool> standingCopies(const std::vector<int32_t>& holders, int32_t last, bool named) {
  std::vector<bool> stands(holders.size(), false);
  if (holders.empty()) return stands;
  const int32_t latest = *std::max_element(holders.begin(), holders.end());
  // With holders {0,2,2}: if last is 2, copies 1 and 2 stand; if last is 3, only copy 1 stands.
  if (latest == last) {
    for (std::size_t i = 0; i < holders.size(); ++i) stands[i] = holders[i] == last;
  } else if (named) {
    stands[static_cast<std::size_t>(std::find(holders.begin(), holders.end(), latest) - holders.begin())] = true;
  }
  return stands;
}

}  // namespace tessivar
