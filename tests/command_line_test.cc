/*
 * Tests the sdbtool command-line parser by flattening each parsed CommandLine into one line of
 * text, so one string comparison checks everything the parser found. That covers the command, the
 * help flag, the options with their values and the operands. It also covers an unknown option, a
 * missing value and a foreign option.
 */
#include "sdbtool/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessivar::sdbtool {
namespace {

// A command line as a line of text, for comparing whole: the command (or
// ?WORD for a word that names none), then each option as typed with its
// value, the operands, and what went wrong.
std::string described(const CommandLine& line) {
  // A first word that names no command shows as ?WORD, and an empty argument list gives a bare
  // "?".
  std::string s = line.command != nullptr ? std::string(line.command->name) : "?" + line.commandWord;
  if (line.help) s += " help!";
  // An option whose info has an empty value spec takes no value, so only its spelling is shown.
  for (const GivenOption& g : line.given) s += " " + g.spelling + (g.info->value.empty() ? "" : "=" + g.value);
  for (const std::string& o : line.operands) s += " [" + o + "]";
  if (!line.unknownOption.empty()) s += " unknown:" + line.unknownOption;
  if (!line.missingValue.empty()) s += " missing:" + line.missingValue;
  // foreignOption reports a given option the chosen command does not accept: "-q" before "list" is
  // foreign, while "-q" before "check" is not.
  if (const GivenOption* foreign = line.foreignOption()) s += " foreign:" + foreign->spelling;
  return s;
}

TEST(CommandLine, TakesCommandLinesApart) {
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{}, "?"},
      {{"list", "a.sdb"}, "list [a.sdb]"},
      {{"-q", "check", "a.sdb"}, "check -q [a.sdb]"},
      {{"check", "a.sdb", "--quiet"}, "check --quiet [a.sdb]"},
      {{"-q", "list", "a.sdb"}, "list -q [a.sdb] foreign:-q"},
      {{"merge", "-o", "out.sdb", "a", "b"}, "merge -o=out.sdb [a] [b]"},
      {{"merge", "--output=x=y.sdb", "a"}, "merge --output=x=y.sdb [a]"},
      {{"merge", "a", "-o"}, "merge [a] missing:-o"},
      {{"list", "--block", "-3", "a"}, "list --block=-3 [a]"},
      {{"list", "--json=yes", "a"}, "list [a] unknown:--json=yes"},
      {{"list", "--jsn", "-x", "a"}, "list [a] unknown:--jsn"},
      {{"list", "-", "a"}, "list [-] [a]"},
      {{"check", "--", "-odd", "--json"}, "check [-odd] [--json]"},
      {{"--json", "find", "--block", "2", "Fire", "@m.txt"}, "find --json --block=2 [Fire] [@m.txt]"},
      {{"lsit", "a"}, "?lsit [a]"},
      {{"help", "help"}, "help [help]"},
      {{"/?"}, "? help!"},
      {{"merge", "-?"}, "merge help!"},
      {{"merge", "--", "-?"}, "merge [-?]"},
      {{"-h", "diff"}, "diff help!"},
      {{"--json", "--version"}, "? --json --version"},
      {{"diff", "--strict", "-q", "a", "b"}, "diff --strict -q [a] [b] foreign:--strict"},
      {{"--generate", "man"}, "? --generate=man"},
  };
  // For {"merge", "a", "-o"}, "-o" is the last word and has nothing to take as its value, so the
  // line shows "missing:-o".
  for (const auto& c : cases) EXPECT_EQ(described(parseCommandLine(c.args)), c.expected) << c.expected;
}

TEST(CommandLine, TheLastOfAnOptionCounts) {
  // "--block 1" and then "--block=2" both set the block, and value() returns the later "2". An
  // option never given yields nullopt.
  const CommandLine line = parseCommandLine({"list", "--block", "1", "--block=2", "a"});
  EXPECT_EQ(line.value(OptionId::kBlock), "2");
  EXPECT_EQ(line.value(OptionId::kName), std::nullopt);
}

}  // namespace
}  // namespace tessivar::sdbtool
