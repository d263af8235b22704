// The man page and the bash completion, made from the command table.
#include <sstream>
#include <string>
#include <vector>

#include "sdbtool/help_text.h"

namespace tessivar::sdbtool {

namespace {

// Text as roff reads it literally: backslashes, minus signs, and a line
// that would start with a request.
std::string roff(std::string_view text) {
  // Escapes text for roff. A '.' or '\'' at the start of a line gets the zero-width \& in front,
  // so ".sdb files" becomes "\&.sdb files" and is not read as a request. A backslash becomes \e,
  // which prints one, and '-' becomes \-, a minus sign rather than a hyphen.
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // lineStart is tested before the character is written, so the \& lands in front of it.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    // Set after the character, so the character following a newline is the one taken as a line
    // start.
    lineStart = c == '\n';
  }
  return out;
}

// Paragraphs apart by blank lines become .PP.
std::string roffParagraphs(std::string_view text) {
  std::string out;
  std::string_view rest = text;
  // Each line, blank lines included, is escaped on its own; a blank line becomes .PP. For example
  // "a\n\nb" gives "a\n.PP\nb\n". A single final newline adds no .PP, since the loop ends once the
  // rest is empty.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // With no newline left, find gives npos, the line is the whole rest and the loop ends after
    // it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    out += line.empty() ? std::string(".PP\n") : roff(line) + "\n";
  }
  return out;
}

// A tagged paragraph: the tag is bold "\-x, " (where the option has a short name) and the escaped
// long form, then the value in italics; the option's help becomes the body.
std::string roffOption(const OptionInfo& o) {
  std::string s = ".TP\n\\fB";
  if (o.shortName != 0) s += "\\-" + std::string(1, o.shortName) + ", ";
  s += roff(o.longForm()) + "\\fR";
  if (!o.value.empty()) s += " \\fI" + roff(o.value) + "\\fR";
  return s + "\n" + roffParagraphs(o.help);
}

// .RS indents the example and .nf keeps its line breaks as written; .fi and .RE restore filling
// and the margin.
std::string roffExample(std::string_view example) { return ".PP\n.RS\n.nf\n" + roff(example) + "\n.fi\n.RE\n"; }

// Joins with `between` only between words; an empty list gives an empty string.
std::string words(const std::vector<std::string>& list, const char* between = " ") {
  std::string s;
  for (const std::string& w : list) s += (s.empty() ? "" : between) + w;
  return s;
}

// Splits on any whitespace, so runs of spaces and line breaks vanish.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The short spelling first, where there is one, then the long form; the completion uses both for
// patterns and offers.
std::vector<std::string> spellings(const OptionInfo& o) {
  std::vector<std::string> s;
  if (o.shortName != 0) s.push_back(std::string("-") + o.shortName);
  s.push_back(o.longForm());
  return s;
}

}  // namespace

std::string manPage(std::string_view version) {
  // The .TH date field is left empty; the version goes in the footer.
  std::string page = ".TH SDBTOOL 1 \"\" \"Tessivar " + std::string(version) + "\" \"User Commands\"\n";
  page += ".SH NAME\nsdbtool \\- list, check, compare and merge game databases\n";
  page += ".SH SYNOPSIS\n.B sdbtool\n[\\fIOPTION\\fR]... \\fICOMMAND\\fR [\\fIOPTION\\fR]... \\fIARGUMENT\\fR...\n";
  page += ".SH DESCRIPTION\n" + roff(kProgramSummary) + "\n.PP\n" + roffParagraphs(kLoadOrderFiles);
  page += ".SH COMMANDS\n";
  for (const CommandInfo& c : commands()) {
    // The usage on one line: the page is as wide as the reader's terminal.
    std::string usage;
    // The first seven characters of usageText, "Usage: ", are cut, and the rest is rejoined with
    // single spaces, undoing any wrapping.
    for (const std::string& w : wordsOf(usageText(&c).substr(std::string_view("Usage: ").size())))
      usage += (usage.empty() ? "" : " ") + w;
    page += ".SS \"" + std::string(c.name) + "\"\n.nf\n" + roff(usage) + "\n.fi\n.PP\n" + roffParagraphs(c.description);
    // A command's section lists the options owned by it; options common to all commands go in
    // OPTIONS below.
    for (const OptionInfo& o : options())
      if (o.ownTo(c.name)) page += roffOption(o);
    page += ".PP\nExample:\n" + roffExample(c.example);
  }
  page += ".SH OPTIONS\nThese go with every command, before or after it.\n";
  for (const OptionInfo& o : options())
    if (o.common()) page += roffOption(o);
  page += ".SH \"EXIT STATUS\"\n";
  for (const ExitStatus& e : exitStatuses()) page += ".TP\n.B " + std::to_string(e.code) + "\n" + roffParagraphs(e.meaning);
  page += ".SH EXAMPLES\n";
  for (const CommandInfo& c : commands()) page += roffExample(c.example);
  page += ".SH \"SEE ALSO\"\n.BR tessivar (1)\n";
  return page;
}

std::string bashCompletion() {
  // valued holds each spelling of every shown option that takes a value. The generated loop skips
  // the word after such an option, so a value is never taken for the command word.
  std::vector<std::string> names, valued;
  for (const CommandInfo& c : commands()) names.emplace_back(c.name);
  std::string valueCases;
  for (const OptionInfo& o : options()) {
    if (o.hidden || o.value.empty()) continue;
    for (const std::string& spelling : spellings(o)) valued.push_back(spelling);
    std::string action;
    // After a valued option: FILE completes databases and @ files, another non-empty completion
    // offers its own words, and an empty one offers nothing. Each case then returns, so options
    // are not offered as a value.
    if (o.completion == "FILE")
      action = "_sdbtool_files; ";
    else if (!o.completion.empty())
      action = "_sdbtool_words \"" + std::string(o.completion) + "\"; ";
    valueCases += "    " + words(spellings(o), "|") + ") " + action + "return ;;\n";
  }
  std::string commandCases;
  // Each command gets a case setting the options it takes and whether its operands complete as
  // files or as command names.
  for (const CommandInfo& c : commands()) {
    std::vector<std::string> taken;
    for (const OptionInfo& o : options())
      if (!o.hidden && o.takenBy(c.name))
        for (const std::string& s : spellings(o)) taken.push_back(s);
    commandCases += "    " + std::string(c.name) + ") options=\"" + words(taken) + "\" operands=" +
                    (c.operandCompletion == "FILE" ? "files" : "commands") + " ;;\n";
  }
  // Before any command word, the common options are offered along with the command names.
  std::vector<std::string> global;
  for (const OptionInfo& o : options())
    if (o.common())
      for (const std::string& s : spellings(o)) global.push_back(s);
  const std::string valuedPattern = words(valued, "|");

  // The command is the first word before the cursor that is neither an option nor a valued
  // option's value. With a leading @, any file is completed and @ is put back in front; otherwise
  // only names ending in .sdb (any case) and folders are offered. An unknown command gets no
  // completion.
  return "# bash completion for sdbtool: its commands, their options, databases and\n"
         "# @ load-order files. Made by sdbtool --generate bash-completion.\n"
         "_sdbtool_words() {\n"
         "  mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$cur\")\n"
         "}\n"
         "_sdbtool_files() {\n"
         "  # A database, a folder on the way to one, or @ and any file: a load order.\n"
         "  local prefix= stem=$cur\n"
         "  if [[ $stem == @* ]]; then\n"
         "    prefix=@ stem=${stem:1}\n"
         "    mapfile -t COMPREPLY < <(compgen -f -- \"$stem\")\n"
         "  else\n"
         "    mapfile -t COMPREPLY < <(compgen -f -X '!*.[sS][dD][bB]' -- \"$stem\"; compgen -d -- \"$stem\")\n"
         "  fi\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n"
         "}\n"
         "_sdbtool() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  local command= options= operands= i\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case ${COMP_WORDS[i]} in\n"
         "      " + valuedPattern + ") ((i++)) ;;\n"
         "      -*) ;;\n"
         "      *) command=${COMP_WORDS[i]}; break ;;\n"
         "    esac\n"
         "  done\n"
         "  case $prev in\n" +
         valueCases +
         "  esac\n"
         "  case $command in\n" +
         commandCases +
         "    '') _sdbtool_words \"" + words(names) + " " + words(global) + "\"; return ;;\n"
         "    *) return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    _sdbtool_words \"$options\"\n"
         "  elif [[ $operands == files ]]; then\n"
         "    _sdbtool_files\n"
         "  else\n"
         "    _sdbtool_words \"" + words(names) + "\"\n"
         "  fi\n"
         "}\n"
         "complete -F _sdbtool sdbtool\n";
}

}  // namespace tessivar::sdbtool
