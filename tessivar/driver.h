// One run of the tool, from the command line to the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/env.h"
#include "core/fault.h"
#include "core/string_table.h"
#include "tessivar/console.h"
#include "tessivar/exit_codes.h"

namespace tessivar {

extern const char kUsageText[];

// A path argument without its leading and trailing whitespace (blank and
// 0x09 to 0x0D); blanks inside it are kept.
std::string trimPath(std::string_view argument);

// Whether the fourth argument switches info mode on: its first word is -info.
bool isInfoSwitch(std::string_view argument);

// Runs the tool on its arguments (without the program name) with a table
// cleared here. Output goes to sink; returns the exit code, 0 to 5.
int32_t runTool(const std::vector<std::string>& args, Env& env, TextSink& sink, StringTable& table);

// Prints the message of a fault that ended the run before it could start,
// and gives back its exit code.
int32_t reportFailure(TextSink& sink, const Fault& fault);

}  // namespace tessivar
