// Writes a table as a database: the file header, the present blocks (in
// ascending Block_ID unless an order is given) with their strings in slot order, the end
// information. Every size field is computed afresh from the strings; the
// strings themselves go out byte for byte as they came.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/env.h"
#include "core/fault.h"
#include "core/progress.h"
#include "core/string_table.h"

namespace tessivar {

// Writes the table into a file already made, and commits it, or with
// `commit` false only prepares it; path names the file in a fault.
std::optional<Fault> writeDatabase(const StringTable& table, OutputFile& file, const std::string& path,
                                   Progress& progress = noProgress(), bool commit = true);

// Creates the file at path, writes the table into it and puts it in place:
// nothing is at path before the whole database is.
std::optional<Fault> writeDatabaseFile(Env& env, const StringTable& table, const std::string& path,
                                       Progress& progress = noProgress());
// The same with the present blocks in the order given (every present block
// named once) instead of ascending.
std::optional<Fault> writeDatabaseFile(Env& env, const StringTable& table, const std::string& path,
                                       std::span<const int32_t> order, Progress& progress = noProgress());

}  // namespace tessivar
