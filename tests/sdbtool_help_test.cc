// sdbtool's help in all its forms: --help and help COMMAND, the same as
// JSON, the man page and the bash completion.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "sdbtool/sdbtool.h"
#include "testing/faulty_env.h"
#include "testing/json.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;
using Words = std::set<std::string>;

// The order matters: the JSON help must list the commands in exactly this order.
const char* const kCommandNames[] = {"list", "check", "diff", "merge", "find", "delta", "export", "import", "repair", "help"};

struct Result {
  int code;
  std::string out, err;
};

Result sdbtool(const std::vector<std::string>& args) {
  // Each call gets an empty FaultyEnv, so any file named fails to open, as the -q test expects.
  FaultyEnv env;
  StringSink out, err;
  const int code = sdbtool::run(args, env, out, err);
  return {code, out.text(), err.text()};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // getline drops each newline, and a last line without one is still kept.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The option spellings in help text: "  -q, --quiet  ..." and "  --block N ...".
Words helpOptions(const std::string& text, const std::string& afterLine = "") {
  Words found;
  // With afterLine given, lines count only from that exact line on. A line must start with two
  // spaces and a dash. Words are taken while they start with '-', with a trailing comma trimmed: "
  // -q, --quiet  Say less" gives -q and --quiet, and "  --block N" gives only --block.
  bool on = afterLine.empty();
  for (const std::string& line : lines(text)) {
    if (!afterLine.empty() && line == afterLine) on = true;
    if (!on || line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string w; words >> w && w[0] == '-';) found.insert(w.back() == ',' ? w.substr(0, w.size() - 1) : w);
  }
  return found;
}

// The option spellings of one man page section: .TP then \fB\-q, \-\-quiet\fR.
Words manOptions(const std::string& page, const std::string& heading) {
  Words found;
  bool on = false, afterTP = false;
  for (const std::string& line : lines(page)) {
    // A .SS or .SH line starts a section, and "on" holds only inside the one whose line equals
    // heading.
    if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0) on = line == heading;
    if (on && afterTP && line.rfind("\\fB", 0) == 0) {
      std::string text;
      // This copies from after \fB up to \fR and drops the backslash of each \- escape, so
      // "\fB\-q, \-\-quiet\fR" becomes "-q, --quiet".
      for (std::size_t i = 3; i < line.size() && line.compare(i, 3, "\\fR") != 0; ++i)
        if (line.compare(i, 2, "\\-") != 0) text += line[i];
      std::istringstream words(text);
      for (std::string w; words >> w && w[0] == '-';) found.insert(w.back() == ',' ? w.substr(0, w.size() - 1) : w);
    }
    // This is set last, so on the next line afterTP says whether the line before it was .TP.
    afterTP = line == ".TP";
  }
  return found;
}

// Runs the completion in bash, in a folder, as if TAB were pressed after
// the words: what it offers.
class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the object's address make the folder's name differ between fixtures and
    // runs.
    dir = std::filesystem::temp_directory_path() /
          ("sdbtool-completion-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    // The completion script tested is the one sdbtool generates itself.
    std::ofstream(dir / "completion.bash") << sdbtool({"--generate", "bash-completion"}).out;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<std::string> offered(const std::vector<std::string>& words) {
    std::string script = "cd ";
    // COMP_WORDS starts with sdbtool followed by the words, and COMP_CWORD = words.size() points
    // at the last word, the one being completed.
    script.append(quoted(dir.string())).append(" && source completion.bash && COMP_WORDS=(sdbtool");
    for (const std::string& w : words) script.append(" ").append(quoted(w));
    script += ") && COMP_CWORD=" + std::to_string(words.size()) +
              " && _sdbtool && for c in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$c\"; done | LC_ALL=C sort";
    // 2>&1 puts bash's errors into the output, so a failing pclose shows them.
    FILE* bash = popen(("bash -c " + quoted(script) + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, bash)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(bash), 0) << out;
    return lines(out);
  }
  void touch(const std::string& name) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << "";
  }
  static std::string quoted(const std::string& s) {
    std::string q = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  std::filesystem::path dir;
};

TEST_F(Completion, HelpManPageAndCompletionListTheSameOptionsPerCommand) {
  const std::string page = sdbtool({"--generate", "man"}).out;
  const Words global = helpOptions(sdbtool({"--help"}).out, "Options for every command, before or after it:");
  EXPECT_EQ(global, (Words{"--json", "--encoding", "-h", "--help", "--version"}));
  EXPECT_EQ(manOptions(page, ".SH OPTIONS"), global);
  Words commandsInMan, commandsInHelp;
  for (const std::string& line : lines(page))
    if (line.rfind(".SS \"", 0) == 0) commandsInMan.insert(line.substr(5, line.size() - 6));
  for (const std::string& line : lines(sdbtool({"--help"}).out))
    if (line.rfind("  ", 0) == 0 && line[2] >= 'a' && line[2] <= 'z') commandsInHelp.insert(line.substr(2, line.find(' ', 2) - 2));
  EXPECT_EQ(commandsInMan, Words(std::begin(kCommandNames), std::end(kCommandNames)));
  EXPECT_EQ(commandsInHelp, commandsInMan);
  // An empty first word offers every command plus every global option.
  const std::vector<std::string> first = offered({""});
  EXPECT_EQ(Words(first.begin(), first.end()), [&] {
    Words all = commandsInMan;
    all.insert(global.begin(), global.end());
    return all;
  }());

  for (const char* command : kCommandNames) {
    const Result help = sdbtool({"help", command});
    ASSERT_EQ(help.code, 0) << command;
    Words own = helpOptions(help.out);
    EXPECT_EQ(manOptions(page, std::string(".SS \"") + command + "\""), own) << command;
    own.insert(global.begin(), global.end());
    // "-" after a command offers that command's options plus the global ones.
    const std::vector<std::string> completed = offered({command, "-"});
    EXPECT_EQ(Words(completed.begin(), completed.end()), own) << command;
  }
  EXPECT_EQ(helpOptions(sdbtool({"help", "merge"}).out), (Words{"-o", "--output", "--dry-run", "--sources", "--base"}));
}

TEST_F(Completion, OffersDatabasesOrderFilesAndValues) {
  touch("my mods/base.sdb");
  touch("my mods/Fire Mod.SDB");
  touch("my mods/readme.txt");
  touch("order list.txt");
  // Only the folder is offered, and inside it only databases, whatever the case of .sdb. Words
  // starting with @ take any file.
  EXPECT_EQ(offered({"merge", "my"}), (std::vector<std::string>{"my mods"}));
  EXPECT_EQ(offered({"merge", "-o", "out.sdb", "my mods/"}),
            (std::vector<std::string>{"my mods/Fire Mod.SDB", "my mods/base.sdb"}));
  EXPECT_EQ(offered({"check", "@or"}), (std::vector<std::string>{"@order list.txt"}));
  EXPECT_EQ(offered({"check", "@my mods/r"}), (std::vector<std::string>{"@my mods/readme.txt"}));
  // Global options before the command are still parsed, and --encoding's values are completed.
  EXPECT_EQ(offered({"--block", "3", "list", "--encoding", "cp12"}), (std::vector<std::string>{"cp1250", "cp1251", "cp1252"}));
  EXPECT_EQ(offered({"check", "--as", ""}), (std::vector<std::string>{"background", "foreground"}));
  EXPECT_EQ(offered({"help", "m"}), (std::vector<std::string>{"merge"}));
  // --name takes free text, so nothing is offered.
  EXPECT_EQ(offered({"list", "--name", ""}), (std::vector<std::string>{}));
}

TEST(SdbtoolHelp, OptionsAnywhereAndHelpAboutHelp) {
  // -q goes before the command as after it, where the command takes it...
  const Result before = sdbtool({"-q", "diff", "a", "a"});
  EXPECT_EQ(before.err, sdbtool({"diff", "a", "a", "-q"}).err);
  EXPECT_EQ(before.err, "sdbtool: a: Can't open file a! (No such file or directory)\n");
  // ...and where it does not, the error names it as typed.
  const Result list = sdbtool({"-q", "list", "a.sdb"});
  // A usage error exits with 2, and its message names the command and its usage.
  EXPECT_EQ(list.code, 2);
  EXPECT_EQ(list.err,
            "sdbtool: list: unknown option '-q'\nUsage: sdbtool list [--block N] [--name TEXT] [--json] DB\n"
            "Try 'sdbtool list --help' for more.\n");

  const Result help = sdbtool({"help", "help"});
  EXPECT_EQ(help.code, 0);
  // help can be asked about itself.
  EXPECT_EQ(help.out, "Usage: sdbtool help [--json] [COMMAND]\n\nShows the help of COMMAND, or without one the list "
                      "of commands.\n\nExample: sdbtool help merge\n");
  EXPECT_EQ(sdbtool({"help", "nothing"}).err,
            "sdbtool: help: unknown command 'nothing'\nUsage: sdbtool [OPTION]... COMMAND [OPTION]... ARGUMENT...\n"
            "Try 'sdbtool --help' for more.\n");
}

TEST(SdbtoolHelp, JsonAsksForJsonEvenOfTheHelpAndTheVersion) {
  const Json version = Json::parse(sdbtool({"--json", "--version"}).out);
  EXPECT_EQ(version["program"].string(), "sdbtool");
  // Only the major version is pinned, so other version parts can change without breaking the test.
  EXPECT_EQ(version["version"].string().substr(0, 2), "2.");
  EXPECT_EQ(version["exit_code"].number(), 0);

  const Json all = Json::parse(sdbtool({"--help", "--json"}).out);
  std::vector<std::string> names;
  for (const Json& c : all["commands"].array()) names.push_back(c["name"].string());
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kCommandNames), std::end(kCommandNames)));
  EXPECT_EQ(all["options"].array().size(), 4u);  // --json, --encoding, --help, --version
  // The JSON help lists three exit statuses.
  EXPECT_EQ(all["exit_statuses"].array().size(), 3u);

  const Json merge = Json::parse(sdbtool({"--json", "help", "merge"}).out)["command"];
  // -h after the command, with --json, gives the same usage as help merge.
  EXPECT_EQ(Json::parse(sdbtool({"merge", "-h", "--json"}).out)["command"]["usage"].string(), merge["usage"].string());
  EXPECT_EQ(merge["usage"].string(), "Usage: sdbtool merge -o OUT [--dry-run] [--sources] [--base ORIGINAL] [--json]\n"
            "                     DB1 DB2...\n");
  // --output is listed first among merge's options, with its short form and value name.
  const Json& output = merge["options"].array()[0];
  EXPECT_EQ(output["name"].string(), "--output");
  EXPECT_EQ(output["short"].string(), "-o");
  EXPECT_EQ(output["value"].string(), "OUT");
}

}  // namespace
}  // namespace tessivar
