// The Windows executable under Wine with names in any script, long paths
// and the console, on systems whose ANSI code page is Western (1252),
// Cyrillic (1251) or Japanese (932). Wine takes the code page from the
// locale it starts in.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/database_builder.h"
#include "testing/json.h"

#ifndef HOLD_FILE_EXE
#define HOLD_FILE_EXE ""
#endif
#ifndef START_CONSOLE_EXE
#define START_CONSOLE_EXE ""
#endif
#include "tests/process_test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;
namespace fs = std::filesystem;

constexpr const char* kWestern = "en_US.UTF-8";
constexpr const char* kCyrillic = "ru_RU.UTF-8";
constexpr const char* kJapanese = "ja_JP.UTF-8";

class WindowsTest : public ProcessTest {
 protected:
  // Starts every later process in this locale; false where it is not there.
  bool useLocale(const std::string& locale) {
    if (!fs::exists(fs::path(TESSIVAR_LOCALES) / locale)) return false;
    environment = {"LANG=" + locale, "LC_ALL=" + locale, std::string("LOCPATH=") + TESSIVAR_LOCALES};
    return true;
  }

  // Runs a program of Wine's own, such as attrib.
  Outcome runWine(const std::string& name, const std::vector<std::string>& args) {
    const std::string tool = program;
    program = name;
    Outcome o = run(args);
    program = tool;
    return o;
  }

  // Starts a tool as other programs start it, through start_console.exe:
  // HOW is inherit, new-console or no-window; a redirected run's standard
  // output and error go to dir/started.out. `steps` are start_console's
  // --type pairs.
  Outcome startedBy(const std::string& how, bool redirected, const std::string& tool,
                    const std::vector<std::string>& args, const std::vector<std::string>& steps = {}) {
    std::vector<std::string> words = {how, redirected ? windowsPath(dir / "started.out") : "-"};
    for (std::size_t i = 0; i + 1 < steps.size(); i += 2) words.insert(words.end(), {"--type", steps[i], steps[i + 1]});
    words.push_back("--");
    words.push_back(windowsPath(tool));
    words.insert(words.end(), args.begin(), args.end());
    const std::string tessivar = program;
    program = START_CONSOLE_EXE;
    Outcome o = run(words);
    program = tessivar;
    return o;
  }

  // A path on this machine as Windows programs under Wine name it.
  static std::string windowsPath(const fs::path& path) {
    std::string windows = "Z:" + fs::absolute(path).string();
    for (char& c : windows)
      if (c == '/') c = '\\';
    return windows;
  }

  static std::string sdbtool() {
    const char* set = std::getenv("TESSIVAR_TEST_SDBTOOL");
    return set != nullptr ? set : SDBTOOL_BINARY;
  }

  // big.sdb (30 MB) and empty.sdb: a merge that writes for long enough to
  // be ended while it does.
  void writeLongMerge() {
    std::vector<Block> blocks;
    for (int b = 0; b < 10; ++b) {
      std::vector<Str> strings;
      for (int i = 0; i < 2000; ++i) strings.push_back(Str(numbered("spell ", i), std::string(1500, 'x')));
      blocks.emplace_back(b, strings);
    }
    writeFile(dir / "big.sdb", Database(blocks).encode());
    writeFile(dir / "empty.sdb", Database{}.encode());
  }

  const std::string back = Database{{Block(3, {Str("abc")}), Block(1, {Str("shared", "back")})}}.encode();
  const std::string fore = Database{{Block(1, {Str("shared", "fore")})}}.encode();
  const std::string merged = Database{{Block(1, {Str("shared", "fore")}), Block(3, {Str("abc")})}}.encode();
};

#define NEEDS_START_CONSOLE \
  if (std::string(START_CONSOLE_EXE).empty()) GTEST_SKIP() << "no start_console.exe built"

#define USE_LOCALE(locale) \
  if (!useLocale(locale)) GTEST_SKIP() << "locale " << (locale) << " was not made"

TEST_F(WindowsTest, NamesInAnyScriptForInputsOutputAndFolders) {
  const char* const names[] = {"Андрей", "café", "呪文", "😀"};
  for (const char* locale : {kWestern, kCyrillic, kJapanese}) {
    USE_LOCALE(locale);
    for (const std::string name : names) {
      SCOPED_TRACE(std::string(locale) + " " + name);
      const fs::path folder = dir / locale / name;
      fs::create_directories(folder);
      writeFile(folder / (name + " back.sdb"), back);
      writeFile(folder / (name + ".sdb"), fore);
      const std::string in = std::string(locale) + "/" + name + "/" + name;
      Outcome o = run({in + " back.sdb", in + ".sdb", in + " new.sdb"});
      EXPECT_EQ(o.code, 0) << o.out << o.wineNotes;
      EXPECT_EQ(o.out, lines("Done. :)\n"));
      EXPECT_EQ(readFile(folder / (name + " new.sdb")), merged);
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    }
  }
}

// Where the ANSI code page lacks a character, Windows maps it to a look-alike
// ("best fit"): an ANSI call would open or replace another file.
TEST_F(WindowsTest, NoLookAlikeFileIsReadOrReplaced) {
  for (const char* locale : {kCyrillic, kJapanese}) {
    USE_LOCALE(locale);
    SCOPED_TRACE(locale);
    writeFile(dir / "background.sdb", back);
    writeFile(dir / "bäckground.sdb", "not a database");
    writeFile(dir / "fore.sdb", fore);
    Outcome o = run({"bäckground.sdb", "fore.sdb", "out.sdb"});
    EXPECT_EQ(o.code, 3) << o.wineNotes;
    EXPECT_EQ(o.out, lines("Wrong format of file bäckground.sdb!\nExit code: 003"));

    writeFile(dir / "cafe.sdb", "keep");
    ASSERT_EQ(run({"background.sdb", "fore.sdb", "café.sdb"}).code, 0);
    EXPECT_EQ(readFile(dir / "cafe.sdb"), "keep");
    EXPECT_EQ(readFile(dir / "café.sdb"), merged);
  }
}

TEST_F(WindowsTest, RedirectedTranscriptIsUtf8WithCrLf) {
  USE_LOCALE(kCyrillic);
  fs::create_directory(dir / "Моды");
  writeFile(dir / "Моды" / "фон.sdb", Database{{Block(3, {Str("abc")})}}.encode());
  writeFile(dir / "fore.sdb", Database{}.encode());
  Outcome o = run({"Моды/фон.sdb", "fore.sdb", "Моды/новый.sdb", "-info"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out,
            "Reading file fore.sdb...OK\r\nDataBase size is 0 bytes.\r\nFile fore.sdb closed.\r\n"
            "Reading file Моды/фон.sdb...OK\r\nDataBase size is 13 bytes.\r\nReading Block...OK ID=3 Size=8\r\n"
            "Reading String...OK Size=6 [0] [added(\"abc\")]\r\nFile Моды/фон.sdb closed.\r\n"
            "Creating file Моды/новый.sdb...OK\r\nWriting file header...OK Header size=13\r\n"
            "Writing block header...OK BlockSize=8\r\nWriting string 0...OK Size=6\r\n"
            "Writing end of file...OK\r\nFile Моды/новый.sdb closed.\r\nDone. :)\r\n");
}

TEST_F(WindowsTest, PathsOfAnyLength) {
  USE_LOCALE(kWestern);
  // Three folders of 95 characters: every path below is over 280 long.
  fs::path deep = dir;
  std::string relative;
  for (char c : {'a', 'b', 'c'}) {
    const std::string folder(95, c);
    deep /= folder;
    relative += folder + "/";
  }
  fs::create_directories(deep);
  writeFile(deep / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  ASSERT_GT(relative.size() + 8, 280u);

  // New, then replacing, given relative and in the \\?\ form.
  const std::string absolute = "\\\\?\\Z:" + (deep / "out.sdb").string();
  std::string windowsForm;
  for (char c : absolute) windowsForm.push_back(c == '/' ? '\\' : c);
  for (const std::string& out : {relative + "out.sdb", relative + "out.sdb", windowsForm}) {
    Outcome o = run({relative + "back.sdb", "fore.sdb", out});
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(readFile(deep / "out.sdb"), merged);
    writeFile(deep / "out.sdb", "old");
  }

  // A refused output leaves no temporary file.
  writeFile(deep / "locked.sdb", "keep");
  fs::permissions(deep / "locked.sdb", fs::perms(0444));
  Outcome refused = run({relative + "back.sdb", "fore.sdb", relative + "locked.sdb"});
  EXPECT_EQ(refused.code, 5);
  EXPECT_EQ(readFile(deep / "locked.sdb"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 3);
}

TEST_F(WindowsTest, NullDeviceUnderEverySpelling) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  for (const char* device : {"NUL", "NUL:", "nul:", "Nul", "sub\\NUL"}) {
    Outcome o = run({"back.sdb", "fore.sdb", device});
    EXPECT_EQ(o.code, 0) << device;
    EXPECT_EQ(o.out, lines("Done. :)\n")) << device;
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"back.sdb", "fore.sdb"}));
}

TEST_F(WindowsTest, ReplacedFileStaysHidden) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  writeFile(dir / "out.sdb", "old");
  ASSERT_EQ(runWine("attrib", {"+h", "out.sdb"}).code, 0);
  ASSERT_EQ(run({"back.sdb", "fore.sdb", "out.sdb"}).code, 0);
  EXPECT_EQ(readFile(dir / "out.sdb"), merged);
  const std::string attributes = runWine("attrib", {"out.sdb"}).out;
  EXPECT_NE(attributes.substr(0, attributes.find("Z:")).find('H'), std::string::npos) << attributes;
}

// Drops the escape sequences and carriage returns a terminal is sent.
std::string plainText(const std::string& terminal) {
  std::string text;
  for (std::size_t i = 0; i < terminal.size(); ++i) {
    if (terminal[i] == '\x1b' && i + 1 < terminal.size() && terminal[i + 1] == '[') {
      i += 2;
      while (i < terminal.size() && !(terminal[i] >= '@' && terminal[i] <= '~')) ++i;
    } else if (terminal[i] != '\r') {
      text.push_back(terminal[i]);
    }
  }
  return text;
}

TEST_F(WindowsTest, ConsoleShowsPathsAsTypedAndNamesInItsCodePage) {
  USE_LOCALE(kCyrillic);  // console code page 866
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals here";
  fs::create_directory(dir / "Моды");
  // In code page 866 the bytes 0x80 0xAE read "Ао".
  writeFile(dir / "Моды" / "фон.sdb", Database{{Block(3, {Str("\x80\xAE")})}}.encode());
  writeFile(dir / "fore.sdb", Database{}.encode());
  const pid_t pid = start({"Моды/фон.sdb", "fore.sdb", "Моды/новый.sdb", "-info"}, {.stdoutPath = ptsname(master)});
  const std::string shown = readUntil(master, "Done. :)", 20);
  Outcome o = finish(pid);
  close(master);
  EXPECT_EQ(o.code, 0);
  const std::string text = plainText(shown);
  EXPECT_NE(text.find("Reading file Моды/фон.sdb...OK\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[added(\"Ао\")]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File Моды/новый.sdb closed.\n"), std::string::npos) << text;
}

// The names Windows keeps for devices are refused as outputs, with any
// extension; NUL stays the null device.
TEST_F(WindowsTest, ReservedDeviceNamesAreNotWrittenTo) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  for (const char* device :
       {"aux.sdb", "COM1", "com1.sdb", "LPT1.txt", "CON", "prn.sdb", "Conin$", "nul.sdb", "NUL.txt", "nul .sdb"}) {
    const Outcome o = run({"back.sdb", "fore.sdb", device});
    EXPECT_EQ(o.code, 5) << device;
    EXPECT_EQ(o.out, lines(std::string("Can't create file ") + device + "!\nExit code: 005\n")) << device;
  }
  EXPECT_EQ(run({"back.sdb", "fore.sdb", "nul"}).code, 0);
  EXPECT_EQ(listing(), (std::vector<std::string>{"back.sdb", "fore.sdb"}));
}

// Reading a device is no database, and AUX or COM1 would wait for ever.
TEST_F(WindowsTest, ReservedDeviceNamesAreNotReadFrom) {
  writeFile(dir / "fore.sdb", fore);
  for (const char* device : {"aux", "COM1", "con", "nul.sdb", "NUL", "lpt1.sdb"}) {
    const Outcome background = run({device, "fore.sdb", "out.sdb"});
    EXPECT_EQ(background.code, 2) << device;
    EXPECT_EQ(background.out, lines(std::string("Can't open file ") + device + "!\nExit code: 002")) << device;
    const Outcome foreground = run({"fore.sdb", device, "out.sdb"});
    EXPECT_EQ(foreground.code, 2) << device;
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"fore.sdb"}));
}

// As on other systems, a link at the output path stays, and the file it
// leads to gets the merge, made where there was none yet; a failed run
// leaves the link leading nowhere again.
TEST_F(WindowsTest, ALinkThatLeadsNowhereGetsItsFile) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  writeFile(dir / "broken.sdb", "not a database");
  fs::create_directory(dir / "made");
  fs::create_symlink("made/target.sdb", dir / "out.sdb");
  EXPECT_EQ(run({"broken.sdb", "fore.sdb", "out.sdb"}).code, 3);
  EXPECT_TRUE(fs::is_symlink(dir / "out.sdb"));
  EXPECT_FALSE(fs::exists(dir / "made" / "target.sdb"));
  EXPECT_TRUE(fs::is_empty(dir / "made"));

  const Outcome o = run({"back.sdb", "fore.sdb", "out.sdb"});
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_TRUE(fs::is_symlink(dir / "out.sdb"));
  EXPECT_EQ(readFile(dir / "made" / "target.sdb"), merged);
  EXPECT_EQ(listing(), (std::vector<std::string>{"back.sdb", "broken.sdb", "fore.sdb", "made", "out.sdb"}));
}

// However a run ends before its output is complete, the system removes its
// temporary file and the old output stays. Killed outright (taskkill /F, a
// crash) is the hardest case: no code of the tool runs. (Ctrl-C and a closed
// console end the process through the tool's handler, which closes the file
// the same way; Wine gives a test no way to press them.)
TEST_F(WindowsTest, KilledRunLeavesNoTemporaryFile) {
  writeLongMerge();
  // The file is kept from the moment the run puts it in place until it is
  // renamed: a kill that lands in those few steps leaves it. Such a
  // run is tried again; one kill in five must land outside them.
  int cleanKills = 0, killsInTheCommit = 0;
  for (int attempt = 0; attempt < 5 && cleanKills == 0; ++attempt) {
    writeFile(dir / "out.sdb", "old contents");
    const pid_t pid = start({"empty.sdb", "big.sdb", "out.sdb"});
    const bool seen = waitForTemporaryFile();
    kill(pid, SIGKILL);
    const Outcome o = finish(pid);
    if (o.code == 0) continue;  // it finished first
    ASSERT_TRUE(seen);
    usleep(300 * 1000);  // the wine server closes what the process held
    EXPECT_EQ(readFile(dir / "out.sdb"), "old contents");
    std::vector<std::string> left = listing();
    if (left == std::vector<std::string>{"big.sdb", "empty.sdb", "out.sdb"}) {
      ++cleanKills;
      continue;
    }
    ++killsInTheCommit;
    for (const std::string& name : left)
      if (name.rfind(".out.sdb.tessivar-", 0) == 0) std::filesystem::remove(dir / name);
    EXPECT_EQ(listing(), (std::vector<std::string>{"big.sdb", "empty.sdb", "out.sdb"}));
  }
  EXPECT_EQ(cleanKills, 1) << killsInTheCommit << " kills left the temporary file behind";
}

// A closed terminal sends the Wine process SIGHUP, and a closed console
// window or a logoff ends a Windows one as abruptly: the temporary file
// is marked for deletion from the instant the run has it.
TEST_F(WindowsTest, ClosedTerminalLeavesNoTemporaryFile) {
  writeLongMerge();
  for (int attempt = 0; attempt < 8; ++attempt) {
    writeFile(dir / "out.sdb", "old contents");
    const pid_t pid = start({"empty.sdb", "big.sdb", "out.sdb"});
    ASSERT_TRUE(waitForTemporaryFile());
    kill(pid, SIGHUP);
    const Outcome o = finish(pid);
    usleep(300 * 1000);  // the wine server closes what the process held
    EXPECT_NE(o.code, 0) << attempt;
    EXPECT_EQ(readFile(dir / "out.sdb"), "old contents") << attempt;
    EXPECT_EQ(listing(), (std::vector<std::string>{"big.sdb", "empty.sdb", "out.sdb"})) << attempt;
  }
}

// Mod managers and scripts start the tools in a new console or a hidden
// one (CREATE_NO_WINDOW), with the output redirected or not: every such
// run does what it was asked, exactly as from cmd /c, and never takes
// itself for a run from Explorer. Under a display, a new console with its
// window shown and nothing redirected is Explorer's own way, tried below.
TEST_F(WindowsTest, ProgramsStartedInAnyConsoleRunAsFromACommandPrompt) {
  NEEDS_START_CONSOLE;
  const bool windowShown = std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0';
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  const struct {
    std::string tool;
    std::vector<std::string> args;
    std::string written;  // the file the run makes
  } cases[] = {
      {program, {"back.sdb", "fore.sdb", "out.sdb"}, "out.sdb"},
      {sdbtool(), {"merge", "-o", "m.sdb", "back.sdb", "fore.sdb"}, "m.sdb"},
      {sdbtool(), {"check", "--json", "back.sdb"}, ""},
  };
  for (const auto& c : cases) {
    writeFile(dir / "out.sdb", "old contents");
    const std::string tessivar = program;
    program = c.tool;
    const Outcome plain = run(c.args);
    program = tessivar;
    ASSERT_EQ(plain.code, 0) << plain.out << plain.err;
    if (c.args[0] == "check") {
      std::string document = plain.out;  // one line, ended as Windows ends lines
      ASSERT_EQ(document.substr(document.size() - 2), "\r\n");
      document.erase(document.size() - 2, 1);
      EXPECT_EQ(Json::parse(document)["files"].size(), 1u) << plain.out;
    }
    for (const char* how : {"inherit", "new-console", "no-window"}) {
      for (const bool redirected : {true, false}) {
        if (c.tool == program && std::string(how) == "new-console" && !redirected && windowShown) continue;
        SCOPED_TRACE(c.args[0] + " " + how + (redirected ? " redirected" : ""));
        writeFile(dir / "out.sdb", "old contents");
        fs::remove(dir / "m.sdb");
        const Outcome o = startedBy(how, redirected, c.tool, c.args);
        EXPECT_EQ(o.code, 0);
        // What the tool printed reaches the redirection, or start_console's
        // own output when it shares its console.
        const std::string seen = redirected ? readFile(dir / "started.out") : "";
        if (redirected) {
          EXPECT_EQ(seen, plain.out + plain.err);
        }
        const std::string shared = std::string(how) == "inherit" && !redirected ? plain.out : "";
        EXPECT_EQ(o.out, shared + "exit 0\r\n");
        if (c.written.empty()) {
          EXPECT_EQ(readFile(dir / "out.sdb"), "old contents");
        } else {
          EXPECT_EQ(readFile(dir / c.written), merged);
        }
        if (redirected) fs::remove(dir / "started.out");
      }
    }
  }
}

// Explorer starts a console program alone in a console of its own, with a
// window shown. There tessivar shows what it will do and asks; only a key
// with a character answers (Shift, Ctrl, Alt and Caps Lock alone do not),
// and only Y replaces. sdbtool, given files and no command, says it is a
// console tool and fails.
TEST_F(WindowsTest, ExplorerStartAsksAndOnlyACharacterAnswers) {
  NEEDS_START_CONSOLE;
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: Wine shows no console window";
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  const struct {
    const char* keys;
    int code;
  } cases[] = {{"shift,ctrl,alt,caps,Y", 0}, {"y", 0}, {"shift,n", 5}, {"escape", 5}, {"enter", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    writeFile(dir / "out.sdb", "old contents");
    const Outcome o = startedBy("new-console", false, program, {"back.sdb", "fore.sdb", "out.sdb"},
                                {"Press Y", c.keys, "Press any key to close", "shift,x"});
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, lines("Tessivar merges the background database under the foreground one:\n"
                           "  Background: back.sdb\n  Foreground: fore.sdb\n"
                           "  Output:     out.sdb (it exists and will be replaced)\n"
                           "Press Y to replace the output, any other key to stop.\n" +
                           std::string(c.code == 0 ? "\nDone. :)\n" : "Nothing was written.\n") +
                           "\nPress any key to close\n\nexit " + std::to_string(c.code) + "\n"));
    EXPECT_EQ(readFile(dir / "out.sdb"), c.code == 0 ? merged : "old contents");
    EXPECT_EQ(listing(), (std::vector<std::string>{"back.sdb", "fore.sdb", "out.sdb"}));
  }

  // An output that cannot be written is named, and nothing is asked.
  fs::create_directory(dir / "Mods");
  const Outcome folder = startedBy("new-console", false, program, {"back.sdb", "fore.sdb", "Mods"},
                                   {"Press any key to close", "x"});
  EXPECT_EQ(folder.code, 5);
  EXPECT_EQ(folder.out, lines("Tessivar merges the background database under the foreground one:\n"
                              "  Background: back.sdb\n  Foreground: fore.sdb\n  Output:     Mods\n\n"
                              "The output cannot be written: An operation is not supported on a directory.\n"
                              "Nothing was written.\n\nPress any key to close\n\nexit 5\n"));
  EXPECT_TRUE(fs::is_empty(dir / "Mods"));

  const std::string tessivar = program;
  program = sdbtool();
  const Outcome help = run({"--help"});
  program = tessivar;
  const Outcome dropped = startedBy("new-console", false, sdbtool(), {windowsPath(dir / "back.sdb")},
                                    {"Press any key to close", "x"});
  EXPECT_EQ(dropped.code, 2);
  EXPECT_EQ(dropped.out, help.out + lines("\nFiles dropped on sdbtool are not a command: sdbtool is a console tool. "
                                          "Open a\ncommand prompt, and type sdbtool, a command and the files, as in "
                                          "the\nexample above.\n\nPress any key to close\n\nexit 2\n"));
}

// A target a scanner holds for a moment is waited for; one held longer is a
// failed write that leaves it, and no temporary file, behind.
TEST_F(WindowsTest, RenameWaitsForAScannerToLetGo) {
  if (std::string(HOLD_FILE_EXE).empty()) GTEST_SKIP() << "no hold_file.exe built";
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  for (const auto& [holdMs, code] : {std::pair{300, 0}, std::pair{4000, 5}}) {
    writeFile(dir / "out.sdb", "old contents");
    const std::string tool = program;
    program = HOLD_FILE_EXE;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t holder = start({"out.sdb", std::to_string(holdMs)}, {.stdoutFd = fds[1]});
    close(fds[1]);
    EXPECT_NE(readUntil(fds[0], "held", 20).find("held"), std::string::npos);
    close(fds[0]);
    program = tool;
    const Outcome o = run({"back.sdb", "fore.sdb", "out.sdb"});
    EXPECT_EQ(o.code, code) << holdMs;
    EXPECT_EQ(readFile(dir / "out.sdb"), code == 0 ? merged : "old contents") << holdMs;
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"back.sdb", "fore.sdb", "out.sdb"})) << holdMs;
  }
}

}  // namespace
}  // namespace tessivar
