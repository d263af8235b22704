/*
 * Builds sdbtool's help from the option, command and exit-status tables: a wrapped usage line, the
 * whole help text of the program or of one command, and the same content as one JSON document. A
 * command's own options are chosen with ownTo, and the options for every command with common().
 * usageText lays option words out to kWidth columns, and table lays out the two-column rows for
 * commands, options and exit statuses. writeHelpJson flattens the option and exit-status help
 * texts to single lines, because the text form wraps them with newlines.
 */
#include "sdbtool/help_text.h"

#include <algorithm>
#include <vector>

namespace tessivar::sdbtool {

namespace {

// Column limit for usageText; a word that would go past it starts a new line.
constexpr std::size_t kWidth = 79;

// The options a command's own usage shows: its own, then --json.
std::vector<const OptionInfo*> usageOptions(const CommandInfo& command) {
  // Keeps the order of options(), so the usage words appear in the table's order.
  std::vector<const OptionInfo*> shown;
  for (const OptionInfo& o : options())
    if (o.ownTo(command.name) || o.id == OptionId::kJson)
      shown.push_back(&o);
  return shown;
}

std::string usageWord(const OptionInfo& o) {
  // Uses the short spelling when there is one. A short name 'b' with value "N" gives "-b N", and
  // "[-b N]" when the option is not required.
  std::string word = o.shortName != 0 ? std::string("-") + o.shortName : o.longForm();
  if (!o.value.empty()) word.append(" ").append(o.value);
  return o.required ? word : std::string("[").append(word).append("]");
}

std::string optionLeft(const OptionInfo& o) {
  // Left column of an option row: all its spellings, followed by its value name if it has one.
  std::string left = o.spellings();
  if (!o.value.empty()) left.append(" ").append(o.value);
  return left;
}

// Lines of "  LEFT  TEXT", TEXT's later lines under its first, LEFT
// columns as wide as the widest up to a limit; a wider LEFT stands alone.
std::string table(const std::vector<std::pair<std::string, std::string_view>>& rows) {
  // LEFT values longer than kWidest do not widen the column. For lefts of 10 and 30 characters the
  // column is 10 and the indent is 14, so the 30-character left is followed by a newline and its
  // text starts after 14 spaces.
  constexpr std::size_t kWidest = 24;
  std::size_t column = 0;
  for (const auto& [left, text] : rows)
    if (left.size() <= kWidest) column = std::max(column, left.size());
  std::string out;
  // Two leading spaces, the column, then a two-space gap before the text.
  const std::string indent(2 + column + 2, ' ');
  for (const auto& [left, text] : rows) {
    out += "  " + left;
    if (left.size() > column)
      out += "\n" + indent;
    else
      out += std::string(column - left.size() + 2, ' ');
    std::string_view rest = text;
    for (bool first = true; !rest.empty(); first = false) {
      const std::size_t end = rest.find('\n');
      // Every text line ends with a newline, and lines after the first are indented to sit under
      // the first.
      if (!first) out += indent;
      out += std::string(rest.substr(0, end)) + "\n";
      // When no newline is left, substr(0, npos) has already taken the rest, and emptying rest
      // ends the loop.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string_view>> optionRows(const CommandInfo* command) {
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const OptionInfo& o : options()) {
    // With no command, the options common to every command; with one, only the options that
    // command owns.
    if (command == nullptr ? o.common() : o.ownTo(command->name))
      rows.emplace_back(optionLeft(o), o.help);
  }
  return rows;
}

std::string commandSynopsis(const CommandInfo& c) {
  std::string s(c.name);
  for (const OptionInfo& o : options())
    if (o.required && o.takenBy(c.name)) s += " -" + std::string(1, o.shortName) + " " + std::string(o.value);
  return s + " " + std::string(c.operands);
}

std::string exitStatusText() {
  std::vector<std::pair<std::string, std::string_view>> rows;
  // The exit code is the left column and its meaning is the text.
  for (const ExitStatus& e : exitStatuses()) rows.emplace_back(std::to_string(e.code), e.meaning);
  return table(rows);
}

// The program-wide help ends with the merge command's example.
const CommandInfo& mainExample() { return *commandNamed("merge"); }

// A text wrapped for a terminal, as one line for JSON.
std::string unwrapped(std::string_view text) {
  std::string s(text);
  // Turns every line break into a space, so a wrapped paragraph becomes one JSON string.
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

}  // namespace

std::string usageText(const CommandInfo* command) {
  // With no command, only the fixed program synopsis is given.
  if (command == nullptr) return "Usage: " + std::string(kUsageSynopsis) + "\n";
  std::string line = "Usage: sdbtool " + std::string(command->name);
  // Continuation lines are padded to indent-1 spaces, and each word then adds its own leading
  // space. For "Usage: sdbtool list" (19 characters), wrapped words start at position 20, under
  // the first option word.
  const std::size_t indent = line.size() + 1;
  std::vector<std::string> words;
  for (const OptionInfo* o : usageOptions(*command)) words.push_back(usageWord(*o));
  words.emplace_back(command->operands);
  std::string out;
  for (const std::string& w : words) {
    // Wraps before any word that would push the line past kWidth, counting the space in front of
    // it.
    if (line.size() + 1 + w.size() > kWidth) {
      out += line + "\n";
      line = std::string(indent - 1, ' ');
    }
    line += " " + w;
  }
  // The last line, still being built, always goes out with its newline.
  return out + line + "\n";
}

std::string helpText(const CommandInfo* command) {
  if (command != nullptr) {
    // Command help order: usage, a blank line, the description, the options table when the command
    // owns any, then the example.
    std::string text = usageText(command) + "\n" + std::string(command->description);
    const auto rows = optionRows(command);
    if (!rows.empty()) text.append("\n").append(table(rows));
    return text + "\nExample: " + std::string(command->example) + "\n";
  }
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const CommandInfo& c : commands()) rows.emplace_back(commandSynopsis(c), c.summary);
  // Program help order: synopsis, summary, commands table, common options, load-order file text,
  // exit statuses, then the merge example.
  return usageText(nullptr) + std::string(kProgramSummary) + "\n\nCommands:\n" + table(rows) +
         "\nOptions for every command, before or after it:\n" + table(optionRows(nullptr)) + "\n" +
         std::string(kLoadOrderFiles) + "\nExit status, for every command:\n" + exitStatusText() +
         "\nExample: " + std::string(mainExample().example) + "\n";
}

void writeHelpJson(JsonWriter& json, const CommandInfo* command, std::string_view version) {
  // Writes short and value as JSON null when the option has none. Help texts are unwrapped here,
  // though a command's description below is written as it stands.
  auto writeOptions = [&](const CommandInfo* c) {
    json.key("options").beginArray();
    for (const OptionInfo& o : options()) {
      if (!(c == nullptr ? o.common() : o.ownTo(c->name))) continue;
      json.beginObject().key("name").value(o.longForm()).key("short");
      if (o.shortName != 0)
        json.value(std::string("-") + o.shortName);
      else
        json.null();
      json.key("value");
      if (o.value.empty())
        json.null();
      else
        json.value(o.value);
      json.key("help").value(unwrapped(o.help)).endObject();
    }
    json.endArray();
  };
  auto writeCommand = [&](const CommandInfo& c) {
    // usage holds usageText's full wrapped text, newlines included.
    json.beginObject().key("name").value(c.name).key("usage").value(usageText(&c)).key("summary").value(c.summary);
    json.key("description").value(c.description);
    writeOptions(&c);
    json.key("example").value(c.example).endObject();
  };
  // For one command the document holds only that command and exit_code 0.
  if (command != nullptr) {
    json.beginObject().key("command");
    writeCommand(*command);
    json.key("exit_code").value(0).endObject().finish();
    return;
  }
  // For the program: name, version, usage, summary, every command with its own options, the common
  // options, then the exit statuses.
  json.beginObject().key("program").value("sdbtool").key("version").value(version);
  json.key("usage").value(usageText(nullptr)).key("summary").value(kProgramSummary);
  json.key("commands").beginArray();
  for (const CommandInfo& c : commands()) writeCommand(c);
  json.endArray();
  writeOptions(nullptr);
  json.key("exit_statuses").beginArray();
  for (const ExitStatus& e : exitStatuses())
    json.beginObject().key("code").value(e.code).key("meaning").value(unwrapped(e.meaning)).endObject();
  json.endArray().key("exit_code").value(0).endObject().finish();
}

}  // namespace tessivar::sdbtool
