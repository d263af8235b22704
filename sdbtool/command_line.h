// An sdbtool command line taken apart by the command table: the command,
// its operands and the options as given, before any of it is checked
// against the command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdbtool/command_table.h"

namespace tessivar::sdbtool {

struct GivenOption {
  const OptionInfo* info;
  std::string spelling;  // as typed: "-q", "--output"
  std::string value;     // empty for a switch
};

struct CommandLine {
  const CommandInfo* command = nullptr;  // null: none named, or commandWord names none
  std::string commandWord;               // the first operand where it names no command
  bool help = false;                     // --help, -h, /? or -?
  std::vector<std::string> operands;
  std::vector<GivenOption> given;        // in the order typed; the last of a kind counts
  std::string unknownOption;             // the first option of no command, as typed
  std::string missingValue;              // the first option whose value is missing, as typed

  bool has(OptionId id) const { return find(id) != nullptr; }
  std::optional<std::string> value(OptionId id) const;
  const GivenOption* find(OptionId id) const;
  // The first option given that the command does not take.
  const GivenOption* foreignOption() const;
};

// Options go before or after the command, in any order; "--" ends them;
// /? and -? ask for help, as Windows programs are asked.
CommandLine parseCommandLine(const std::vector<std::string>& args);

bool isHelpSwitch(std::string_view word);

}  // namespace tessivar::sdbtool
