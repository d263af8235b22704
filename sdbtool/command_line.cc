/*
 * Splits an argument list into a CommandLine using the option table. The first plain word names
 * the command or is kept as commandWord, later ones become operands, and options may stand
 * anywhere until "--". Errors are only recorded (the first unknown option and the first option
 * lacking a value), and parsing goes on.
 */
#include "sdbtool/command_line.h"

namespace tessivar::sdbtool {

namespace {

const OptionInfo* longOption(std::string_view name) {
  for (const OptionInfo& o : options())
    if (o.longName == name) return &o;
  return nullptr;
}

const OptionInfo* shortOption(char name) {
  for (const OptionInfo& o : options())
    if (o.shortName == name) return &o;
  return nullptr;
}

}  // namespace

bool isHelpSwitch(std::string_view word) { return word == "/?" || word == "-?"; }

std::optional<std::string> CommandLine::value(OptionId id) const {
  if (const GivenOption* g = find(id)) return g->value;
  return std::nullopt;
}

// Searches from the back, so a repeated option yields its last occurrence: "-o a -o b" gives "b".
const GivenOption* CommandLine::find(OptionId id) const {
  for (auto g = given.rbegin(); g != given.rend(); ++g)
    if (g->info->id == id) return &*g;
  return nullptr;
}

const GivenOption* CommandLine::foreignOption() const {
  if (command == nullptr) return nullptr;
  for (const GivenOption& g : given)
    if (!takes(command->name, g.info->id)) return &g;
  return nullptr;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool optionsEnd = false;
  auto operand = [&](const std::string& word) {
    // The command slot is filled only once, either way, so after a word that names no command the
    // next word still cannot become the command.
    if (line.command == nullptr && line.commandWord.empty()) {
      if ((line.command = commandNamed(word)) == nullptr) line.commandWord = word;
    } else {
      line.operands.push_back(word);
    }
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!optionsEnd && isHelpSwitch(word)) {
      line.help = true;
      continue;
    }
    // A lone "-" and every word after "--" are operands.
    if (optionsEnd || word.size() < 2 || word[0] != '-') {
      operand(word);
      continue;
    }
    if (word == "--") {
      optionsEnd = true;
      continue;
    }
    const OptionInfo* info = nullptr;
    std::string spelling = word;
    std::optional<std::string> attached;  // --name=VALUE
    if (word[1] == '-') {
      const std::size_t equals = word.find('=');
      spelling = word.substr(0, equals);
      info = longOption(std::string_view(spelling).substr(2));
      if (equals != std::string::npos) attached = word.substr(equals + 1);
    } else if (word.size() == 2) {
      // Only an exact "-x" is looked up; clustered switches such as "-qv" end up as unknown.
      info = shortOption(word[1]);
    }
    // An attached value on a switch, as in "--json=1", makes the option count as unknown.
    if (info == nullptr || (attached && info->value.empty())) {
      if (line.unknownOption.empty()) line.unknownOption = word;
      continue;
    }
    GivenOption given{info, spelling, {}};
    if (!info->value.empty()) {
      if (attached) {
        given.value = *attached;
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value even when it starts with '-'.
        given.value = args[++i];
      } else {
        if (line.missingValue.empty()) line.missingValue = spelling;
        continue;
      }
    }
    if (info->id == OptionId::kHelp)
      line.help = true;
    else
      line.given.push_back(std::move(given));
  }
  return line;
}

}  // namespace tessivar::sdbtool
