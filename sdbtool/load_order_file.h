// A load order kept in a file (@order.txt): one path a line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/fault.h"

namespace tessivar::sdbtool {

// The paths the file lists, in order: a UTF-8 byte-order mark at its start,
// blank lines and lines starting with # skipped, blanks around a path
// dropped, \ and / both separating folders, a relative path taken from the
// file's folder. nullopt and the fault when the file cannot be read.
std::optional<std::vector<std::string>> readLoadOrderFile(Env& env, const std::string& path, Fault& fault);

}  // namespace tessivar::sdbtool
