// The three passes of a run, in the order the driver calls them. Each returns
// 0, or the exit code of the run after printing its message.
#pragma once

#include <cstdint>
#include <string>

#include "merge/run.h"

namespace tessivar {

// Reads the foreground database into the empty table: every string stays.
int32_t loadForeground(Run& run, const std::string& path);

// Appends each background string whose name is not empty and not yet held in
// the block of its Block_ID.
int32_t mergeBackground(Run& run, const std::string& path);

// Writes the table as a new database at path, with its sizes computed afresh.
int32_t writeOutput(Run& run, const std::string& path);

}  // namespace tessivar
