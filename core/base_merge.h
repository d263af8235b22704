// A load order over the game's own database: a mod's string whose bytes are
// the base's version of that name is no change, and never wins over a
// change another mod made. Each mod is read as its delta against the base
// (core/delta.h), and the base and the deltas are merged in load order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/load_order.h"

namespace tessivar {

struct BaseMergeReport {
  // Per input (the base's 0 included, always 0): its strings whose bytes are
  // the base's version of their name.
  std::vector<int64_t> identicalToBase;
  // A change kept that the plain load order would have reverted: the
  // input whose change stands, and the later one whose copy of the base's
  // version would have stood over it.
  struct KeptChange {
    int32_t block;
    std::string name;
    int32_t winner;
    int32_t reverter;
  };
  std::vector<KeptChange> kept;  // by block and slot
};

// Merges `inputs`, the base first, into `merge`; `plain` is left holding
// the plain load order's merge, with which the report compares.
std::optional<MergeFailure> mergeOverBase(Env& env, const std::vector<std::string>& inputs, LoadOrderMerge& merge,
                                          LoadOrderMerge& plain, BaseMergeReport& report);

}  // namespace tessivar
