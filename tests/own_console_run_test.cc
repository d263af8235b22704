/*
 * Tests what the program does when it runs with a console of its own, as when files are dropped on
 * it. runInOwnConsole is given the arguments, a FaultyEnv of files, a StringSink for the text, the
 * shared table and a PressedKeys keyboard. Each test checks the whole printed text, the exit code,
 * how many keys were read and which files exist afterwards. Every run ends by waiting for one key
 * to close, so every case expects at least one read. The sdbtool cases check its own-console run,
 * which prints --help, a note and waits, and which argument lists asksForSomething treats as a
 * command.
 */
#include "tessivar/own_console_run.h"

#include <gtest/gtest.h>

#include "sdbtool/sdbtool.h"
#include "tessivar/driver.h"
#include "testing/database_builder.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// Keys pressed in turn, and how many were asked for.
class PressedKeys final : public Keyboard {
 public:
  explicit PressedKeys(std::string keys) : keys_(std::move(keys)) {}
  // The counter goes up before the index is read, so read n returns keys_[n-1]: with keys "y " the
  // first read gives 'y', the second ' ', and every later read -1. The cast keeps bytes above 127
  // from turning negative. asked still counts reads past the end, which is how a test catches a
  // run that reads more keys than it should.
  int readKey() override {
    ++asked;
    return asked <= keys_.size() ? static_cast<unsigned char>(keys_[asked - 1]) : -1;
  }
  std::size_t asked = 0;

 private:
  std::string keys_;
};

// Every line of a screen fits a console 80 columns wide.
void expectNarrow(const std::string& screen) {
  std::size_t start = 0;
  while (start < screen.size()) {
    // find gives npos for a last line with no newline, and min clamps that to the size so the last
    // line is measured too. A line passes when it holds at most 79 characters. start then moves
    // past the newline, and once it passes the size the loop ends.
    const std::size_t end = std::min(screen.find('\n', start), screen.size());
    EXPECT_LE(end - start, 79u) << screen.substr(start, end - start);
    start = end + 1;
  }
}

class OwnConsoleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two databases differ only in the payload of string x, so comparing bytes tells which of
    // them an output copies.
    env.files["a.sdb"] = Database{{Block(1, {Str("x", "a")})}}.encode();
    env.files["b.sdb"] = Database{{Block(1, {Str("x", "b")})}}.encode();
  }
  RunResult run(const std::vector<std::string>& args, PressedKeys& keys) {
    StringSink sink;
    // Each call gets a fresh sink, so r.out holds only this run's text.
    const int code = runInOwnConsole(args, env, sink, sharedTable(), keys);
    return {code, sink.text()};
  }
  FaultyEnv env;
};

TEST_F(OwnConsoleRun, DoubleClickShowsTheUsageAndWaits) {
  PressedKeys keys(" ");
  // With no arguments, the usage is shown, the exit code is 1, and only the closing key is read.
  const RunResult r = run({}, keys);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, std::string(kUsageText) + "\nPress any key to close\n");
  EXPECT_EQ(keys.asked, 1u);
}

TEST_F(OwnConsoleRun, TooFewFilesSayWhatToDropAndInWhichOrder) {
  const std::string said =
      "Tessivar needs three files dropped on it together: the background database,\n"
      "the foreground database, and the output it makes or replaces. Explorer\n"
      "passes the file under the cursor first, then the others as the folder\n"
      "lists them. From a command prompt, type:\n"
      "  tessivar BACKGROUND FOREGROUND OUTPUT\n"
      "\n";
  // One file and two files are both too few. Each case gets the same explanation and reads only
  // the closing key, and nothing new is written, so env still holds just a.sdb and b.sdb.
  for (const std::vector<std::string>& dropped : {std::vector<std::string>{"a.sdb"}, {"a.sdb", "b.sdb"}}) {
    PressedKeys keys(" ");
    const RunResult r = run(dropped, keys);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, said + kUsageText + "\nPress any key to close\n");
    EXPECT_EQ(keys.asked, 1u);
    EXPECT_EQ(env.files.size(), 2u);
    expectNarrow(said);
  }
}

TEST_F(OwnConsoleRun, DroppedFilesShowTheirRolesBeforeANewFileIsWritten) {
  PressedKeys keys(" ");
  const RunResult r = run({"a.sdb", "b.sdb", "c.sdb"}, keys);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "Tessivar merges the background database under the foreground one:\n"
            "  Background: a.sdb\n  Foreground: b.sdb\n  Output:     c.sdb (a new file)\n\n"
            "Done. :)\n\nPress any key to close\n");
  // Both inputs hold string x, and the foreground's payload is the one that stands, so the new
  // output matches b.sdb byte for byte.
  EXPECT_EQ(env.files["c.sdb"], env.files["b.sdb"]);
  EXPECT_EQ(keys.asked, 1u);
  expectNarrow(r.out);
}

// Only a character answers; a modifier pressed alone never reaches here
// (the console's keyboard passes over it).
TEST_F(OwnConsoleRun, AnExistingOutputIsReplacedOnlyOnY) {
  const std::string a = env.files["a.sdb"];
  const struct {
    char key;
    int code;
  } cases[] = {{'n', 5}, {'\r', 5}, {'\x1b', 5}, {'\x03', 5}, {'y', 0}, {'Y', 0}};
  const std::string asked =
      "Tessivar merges the background database under the foreground one:\n"
      "  Background: b.sdb\n  Foreground: b.sdb\n  Output:     a.sdb (it exists and will be replaced)\n"
      "Press Y to replace the output, any other key to stop. \n";
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    // a.sdb is restored before each case, because a 'y' case replaces it with b.sdb's bytes.
    env.files["a.sdb"] = a;
    // Two keys are queued: the answer, then the key that closes the console, so asked must be 2.
    PressedKeys keys(std::string(1, c.key) + " ");
    const RunResult r = run({"b.sdb", "b.sdb", "a.sdb"}, keys);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(keys.asked, 2u);
    EXPECT_EQ(r.out, asked + (c.code == 0 ? "\nDone. :)\n" : "Nothing was written.\n") + "\nPress any key to close\n");
    EXPECT_EQ(env.files["a.sdb"], c.code == 0 ? env.files["b.sdb"] : a);
  }
}

TEST_F(OwnConsoleRun, FilesPastTheThirdAreNamedAndLeftOutAfterAsking) {
  for (const char key : {'n', 'y'}) {
    // Erasing c.sdb makes each pass see it as a new file, even after the 'y' pass has written it.
    env.files.erase("c.sdb");
    PressedKeys keys(std::string(1, key) + " ");
    // With five arguments, only the first three are used. "-info" in fifth place is listed as a
    // left-out file, not read as a switch.
    const RunResult r = run({"a.sdb", "b.sdb", "c.sdb", "d.sdb", "-info"}, keys);
    const std::string shown =
        "Tessivar merges two databases into a third, and 5 files were dropped.\n"
        "Only the first three are used, in the order Explorer passed them:\n"
        "  Background: a.sdb\n  Foreground: b.sdb\n  Output:     c.sdb (a new file)\n"
        "  Left out:   d.sdb\n  Left out:   -info\n"
        "Press Y to merge them, any other key to stop. \n";
    EXPECT_EQ(r.out, shown + (key == 'y' ? "\nDone. :)\n" : "Nothing was written.\n") + "\nPress any key to close\n");
    EXPECT_EQ(r.code, key == 'y' ? 0 : 5);
    EXPECT_EQ(env.files.count("c.sdb"), key == 'y' ? 1u : 0u);
    expectNarrow(shown);
  }
  // -info as the fourth argument, as a shortcut may give it, is the switch.
  PressedKeys keys(" ");
  // With four arguments, a fourth "-info" is read as a switch. No question is asked, and the
  // reading progress follows the roles.
  const RunResult r = run({"a.sdb", "b.sdb", "e.sdb", "-info"}, keys);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("(a new file)\n\nReading file b.sdb...OK\n"), std::string::npos) << r.out;
}

TEST_F(OwnConsoleRun, AnOutputThatCannotBeWrittenIsNamedAndNothingIsAsked) {
  // refusedOutputs makes "Mods" unwritable with this reason. The run reports it before any
  // question, so only the closing key is read.
  env.refusedOutputs["Mods"] = "An operation is not supported on a directory";
  PressedKeys keys(" ");
  const RunResult r = run({"a.sdb", "b.sdb", "Mods"}, keys);
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(keys.asked, 1u);
  EXPECT_EQ(r.out,
            "Tessivar merges the background database under the foreground one:\n"
            "  Background: a.sdb\n  Foreground: b.sdb\n  Output:     Mods\n\n"
            "The output cannot be written: An operation is not supported on a directory.\n"
            "Nothing was written.\n\nPress any key to close\n");
}

TEST(SdbtoolOwnConsole, ShowsTheHelpSaysItIsAConsoleToolAndWaits) {
  const struct {
    std::vector<std::string> args;
    int code;
    std::string said;
  } cases[] = {
      {{}, 0, "sdbtool runs in a command prompt: open one, and type sdbtool and a command.\n"},
      {{"C:\\Mods\\a.sdb", "C:\\Mods\\b.sdb"},
       2,
       "Files dropped on sdbtool are not a command: sdbtool is a console tool. Open a\n"
       "command prompt, and type sdbtool, a command and the files, as in the\n"
       "example above.\n"},
  };
  for (const auto& c : cases) {
    PressedKeys keys(" ");
    StringSink out;
    // No arguments exit with 0 and two dropped paths with 2. The text is compared against the
    // tool's own --help output, so the help text is not repeated here.
    EXPECT_EQ(sdbtool::runInOwnConsole(c.args, out, keys), c.code);
    FaultyEnv env;
    StringSink help, err;
    ASSERT_EQ(sdbtool::run({"--help"}, env, help, err), 0);
    EXPECT_EQ(out.text(), help.text() + "\n" + c.said + "\nPress any key to close\n");
    EXPECT_EQ(keys.asked, 1u);
    expectNarrow(c.said);
  }
}

TEST(SdbtoolOwnConsole, OnlyArgumentsThatAskForNothingAreTakenForADrop) {
  const struct {
    std::vector<std::string> args;
    bool asks;
  } cases[] = {
      {{}, false},
      {{"C:\\Mods\\a.sdb"}, false},
      {{"C:\\Mods\\a.sdb", "C:\\Mods\\b.sdb"}, false},
      {{"merge", "-o", "m.sdb", "a.sdb", "b.sdb"}, true},
      {{"check", "--json", "a.sdb"}, true},
      {{"--json", "list", "a.sdb"}, true},
      {{"help"}, true},
      {{"--version"}, true},
      {{"/?"}, true},
      {{"-?"}, true},
  };
  // An empty list or bare paths count as a drop. A command word, an option or any help spelling
  // counts as asking for something.
  for (const auto& c : cases) EXPECT_EQ(sdbtool::asksForSomething(c.args), c.asks) << ::testing::PrintToString(c.args);
}

}  // namespace
}  // namespace tessivar
