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

// The path a mod made by answerDelta is written to in `out`.
extern const char kDeltaPath[];

// The files a mod is made from: where each is read, and the name it is
// shown by.
struct ModInputs {
  std::string original, modified;
  std::string originalShown = original, modifiedShown = modified;
};

// The mod that turns the original into the modified database
// (core/delta.h), written to `out` at kDeltaPath, and what it holds and
// cannot say as one JSON document ("delta", with "line" and "block_lines"
// in words); or the fault that stopped it ("fault", with "fault_line"),
// and nothing written.
std::string answerDelta(Env& files, Env& out, const ModInputs& inputs, const NameDecoder* decoder = nullptr);

// Every version of a name in a block along the load order: each string of
// that name in each file that holds it there, in load order ("versions":
// input, string, size, bytes_hex, whether it stands in the merge, and
// against the version that wins (the latest that stands) how many bytes it
// differs by and its changes, aligned, or null for the winner), or the
// fault that stopped the reading. Text is aligned on words where it reads
// as text in `decoder`'s code page.
std::string versionsOf(Env& files, const std::vector<std::string>& order, int32_t block, std::string_view name,
                       const NameDecoder* decoder = nullptr);

}  // namespace tessivar::web
