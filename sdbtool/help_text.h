// sdbtool's help, made from the command table: the text of --help and
// help COMMAND, the same as one JSON document, the man page and the bash
// completion.
#pragma once

#include <string>
#include <string_view>

#include "core/json_writer.h"
#include "sdbtool/command_table.h"

namespace tessivar::sdbtool {

// "Usage: sdbtool list [--block N] [--name TEXT] [--json] DB\n", wrapped
// to 79 columns; for no command, the program's.
std::string usageText(const CommandInfo* command);
// The whole help of the program, or of one command.
std::string helpText(const CommandInfo* command);
void writeHelpJson(JsonWriter& json, const CommandInfo* command, std::string_view version);

// The man page in roff, and a bash completion script.
std::string manPage(std::string_view version);
std::string bashCompletion();

}  // namespace tessivar::sdbtool
