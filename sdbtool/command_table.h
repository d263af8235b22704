// Every command and option of sdbtool, once. The parser, the help, the man
// page and the bash completion are all made from these tables.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessivar::sdbtool {

struct Command;

enum class OptionId { kOutput, kAs, kBlock, kName, kStrict, kDryRun, kSources, kQuiet, kJson, kEncoding, kHelp,
                      kVersion, kGenerate, kKeepRepeats, kBase, kVersions, kColor };

struct OptionInfo {
  OptionId id;
  char shortName;              // 'o' for -o; 0: none
  std::string_view longName;   // "output" for --output
  std::string_view value;      // what follows it ("OUT"); empty: a switch
  std::string_view commands;   // the commands that take it, by name; empty: every command
  std::string_view help;       // lines after the first are indented under it
  std::string_view completion; // the words its value can be; "FILE": a file; empty: nothing to offer
  bool required = false;       // shown unbracketed in the command's usage
  bool hidden = false;         // for the build only: in no help
  // Whether a command takes this option.
  bool takenBy(std::string_view command) const;
  // An option of the command's own, listed under it in every help.
  bool ownTo(std::string_view command) const { return !hidden && !commands.empty() && takenBy(command); }
  // An option of every command, listed once for all.
  bool common() const { return !hidden && commands.empty(); }
  // "-o, --output" or "--json": every spelling.
  std::string spellings() const;
  // How the option was most likely meant: "--output" or "-q".
  std::string longForm() const { return "--" + std::string(longName); }
};

struct CommandInfo {
  std::string_view name;
  std::string_view operands;     // "DB...", "A B"
  std::string_view summary;      // one line for the list of commands
  std::string_view description;  // the paragraphs of its help
  std::string_view example;      // one command line
  int minFiles, maxFiles;        // maxFiles 0: any number
  int (*run)(Command&);          // null for help
  std::string_view operandCompletion = "FILE";  // as OptionInfo::completion, for the operands
};

std::span<const CommandInfo> commands();
std::span<const OptionInfo> options();

const CommandInfo* commandNamed(std::string_view name);
// Whether a command takes an option: an option that means other things
// to other commands stands in the table once for each.
bool takes(std::string_view command, OptionId id);

// The top of every help: how a command line goes.
extern const std::string_view kUsageSynopsis;  // "sdbtool [OPTION]... COMMAND [OPTION]... ARGUMENT..."
extern const std::string_view kProgramSummary;
extern const std::string_view kLoadOrderFiles;
// Each exit code and what it means, for every command.
struct ExitStatus {
  int code;
  std::string_view meaning;
};
std::span<const ExitStatus> exitStatuses();

}  // namespace tessivar::sdbtool
