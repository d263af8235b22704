// The three passes of a run, in the order they are run. Each gives back the
// fault that ends the run, or nothing.
#pragma once

#include <optional>
#include <string>

#include "core/fault.h"
#include "core/run.h"

namespace tessivar {

// Reads the foreground database into the empty table: every string stays.
std::optional<Fault> loadForeground(Run& run, const std::string& path);

// Appends each background string whose name is not empty and not yet held in
// the block of its Block_ID.
std::optional<Fault> mergeBackground(Run& run, const std::string& path);

// Writes the table as a new database at path, with its sizes computed afresh.
std::optional<Fault> writeOutput(Run& run, const std::string& path);

}  // namespace tessivar
