// What the page shows for a load order: the check of every file and, with
// two or more that a merge accepts, their merge. Plain C++ over an Env, so
// that it is built and tested natively like the rest; bindings.cc only
// carries it into the browser.
#pragma once

#include <string>
#include <vector>

#include "core/env.h"
#include "core/name_decoder.h"

namespace tessivar::web {

// The path the merged database is written to in `out`.
extern const char kMergedPath[];

// Reads the files of `order` (the last winning) from `files`, and gives
// back the answer as one JSON document. A merge is written to `out` at
// kMergedPath; without one nothing is written there. Names are read with
// `decoder` where one is given, and each has its "name_shown".
std::string answerLoadOrder(Env& files, Env& out, const std::vector<std::string>& order,
                            const NameDecoder* decoder = nullptr);

// Every version of a name in a block along the load order: each string of
// that name in each file that holds it there, in load order ("versions":
// input, string, size, bytes_hex, and whether it stands in the merge), or
// the fault that stopped the reading.
std::string versionsOf(Env& files, const std::vector<std::string>& order, int32_t block, std::string_view name);

}  // namespace tessivar::web
