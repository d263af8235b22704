// What the page shows for a load order: the check of every file and, with
// two or more that a merge accepts, their merge. Plain C++ over an Env, so
// that it is built and tested natively like the rest; bindings.cc only
// carries it into the browser.
#pragma once

#include <string>
#include <vector>

#include "core/env.h"

namespace tessivar::web {

// The path the merged database is written to in `out`.
extern const char kMergedPath[];

// Reads the files of `order` (the last winning) from `files`, and gives
// back the answer as one JSON document. A merge is written to `out` at
// kMergedPath; without one nothing is written there.
std::string answerLoadOrder(Env& files, Env& out, const std::vector<std::string>& order);

}  // namespace tessivar::web
