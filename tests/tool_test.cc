// Runs the built tool as a process on real files and checks its exact
// standard output, that nothing reaches standard error, its exit code and
// the files it leaves. Built a second time, it runs the Windows executable
// under Wine, where every line ends in CR LF.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/database_builder.h"
#include "tests/process_test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;
namespace fs = std::filesystem;

// The background file holds block 3 with "abc", plus block 1 with "shared" and a string with an
// empty name. The foreground holds block 1 with its own "shared". In "merged", the foreground's
// "shared" stands alone in block 1 ahead of block 3. The -info output shows both of the
// background's block 1 strings as skipped and "abc" as added.
class ToolTest : public ProcessTest {
 protected:
  const std::string back = Database{{Block(3, {Str("abc")}), Block(1, {Str("shared", "back"), Str("")})}}.encode();
  const std::string fore = Database{{Block(1, {Str("shared", "fore")})}}.encode();
  const std::string merged = Database{{Block(1, {Str("shared", "fore")}), Block(3, {Str("abc")})}}.encode();
};

TEST_F(ToolTest, MergesFilesWithExactOutput) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  // Arguments are background, foreground, output, in that order.
  Outcome o = run({"back.sdb", "fore.sdb", "new.sdb"});
  EXPECT_EQ(o.code, 0);
  // Expected text goes through lines because under Wine every line ends in CR LF.
  EXPECT_EQ(o.out, lines("Done. :)\n"));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(readFile(dir / "new.sdb"), merged);

  // With "-info" as a fourth argument, the tool reports every read and write step. It reads the
  // foreground before the background.
  Outcome info = run({"back.sdb", "fore.sdb", "new.sdb", "-info"});
  EXPECT_EQ(info.code, 0);
  EXPECT_EQ(info.out,
            lines("Reading file fore.sdb...OK\nDataBase size is 20 bytes.\nReading Block...OK ID=1 Size=15\n"
            "Reading String...OK Size=13 [0]\nFile fore.sdb closed.\n"
            "Reading file back.sdb...OK\nDataBase size is 38 bytes.\nReading Block...OK ID=3 Size=8\n"
            "Reading String...OK Size=6 [0] [added(\"abc\")]\nReading Block...OK ID=1 Size=20\n"
            "Reading String...OK Size=13 [0] [skipped(\"shared\")]\n"
            "Reading String...OK Size=3 [1] [skipped(\"\")]\nFile back.sdb closed.\n"
            "Creating file new.sdb...OK\nWriting file header...OK Header size=33\n"
            "Writing block header...OK BlockSize=15\nWriting string 0...OK Size=13\n"
            "Writing block header...OK BlockSize=8\nWriting string 0...OK Size=6\n"
            "Writing end of file...OK\nFile new.sdb closed.\nDone. :)\n"));
}

TEST_F(ToolTest, WritesTheMergedBlockAndRoundTrips) {
  // Block 3 with strings of sizes 5, 10 and 200 (the last in the long form).
  const Str five("ab"), ten("abcdefg"), twoHundred("l", std::string(196, 'z'));
  // Block 3 holds three strings of 5, 10 and 200 bytes, the last in the long form.
  writeFile(dir / "fore.sdb", Database{{Block(3, {five, ten, twoHundred})}}.encode());
  // An empty background makes the output hold exactly the foreground's block.
  writeFile(dir / "empty.sdb", Database{}.encode());
  Outcome o = run({"empty.sdb", "fore.sdb", "new.sdb", "-info"});
  EXPECT_EQ(o.code, 0);
  const std::string written = readFile(dir / "new.sdb");
  // The written file must be the given header bytes, the three strings as encoded and
  // endInformation(), in that order.
  EXPECT_EQ(written, bytes({0x01, 0xCB, 0x01, 0x00, 0x00, 0x03, 0xC1, 0x01, 0x00, 0x00}) + five.encode() +
                         ten.encode() + twoHundred.encode() +
                         endInformation());
  EXPECT_EQ(written.size(), 244u);
  EXPECT_EQ(o.out.substr(o.out.find("Creating")),
            lines("Creating file new.sdb...OK\nWriting file header...OK Header size=229\n"
                  "Writing block header...OK BlockSize=224\nWriting string 0...OK Size=5\n"
                  "Writing string 1...OK Size=10\nWriting string 2...OK Size=200\n"
                  "Writing end of file...OK\nFile new.sdb closed.\nDone. :)\n"));

  // Merged with an empty background, a written database comes back as it is.
  ASSERT_EQ(run({"empty.sdb", "new.sdb", "again.sdb"}).code, 0);
  // Merging the written file over an empty background must reproduce it byte for byte.
  EXPECT_EQ(readFile(dir / "again.sdb"), written);
}

TEST_F(ToolTest, UsageAndExitCodes) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  // A one-byte file that the reader rejects with exit code 3.
  writeFile(dir / "bad.sdb", "\x02");
  fs::create_directory(dir / "sub");
  Outcome usage = run({"back.sdb"});
  EXPECT_EQ(usage.code, 1);
  // Compares only the first line and the blank line after it: 17 characters plus two newlines is
  // 19, and with two CR LF pairs under Wine it is 21.
  EXPECT_EQ(usage.out.substr(0, kWindows ? 21 : 19), lines("Wrong parameters!\n\n"));

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  // Inputs that are missing or a directory exit with 2, a bad format with 3, and an output that
  // cannot be created with 5. As expected here, only the exit code 5 messages end in a newline.
  const Case cases[] = {
      {{"back.sdb", "missing.sdb", "new.sdb"}, 2, "Can't open file missing.sdb!\nExit code: 002"},
      {{"back.sdb", "sub", "new.sdb"}, 2, "Can't open file sub!\nExit code: 002"},
      {{"bad.sdb", "fore.sdb", "new.sdb"}, 3, "Wrong format of file bad.sdb!\nExit code: 003"},
      {{"back.sdb", "fore.sdb", "sub"}, 5, "Can't create file sub!\nExit code: 005\n"},
      {{"back.sdb", "fore.sdb", "nodir/new.sdb"}, 5, "Can't create file nodir/new.sdb!\nExit code: 005\n"},
      {{"back.sdb", "fore.sdb", "sub/", "-info"}, 5,
       "Reading file fore.sdb...OK\nDataBase size is 20 bytes.\nReading Block...OK ID=1 Size=15\n"
       "Reading String...OK Size=13 [0]\nFile fore.sdb closed.\n"
       "Reading file back.sdb...OK\nDataBase size is 38 bytes.\nReading Block...OK ID=3 Size=8\n"
       "Reading String...OK Size=6 [0] [added(\"abc\")]\nReading Block...OK ID=1 Size=20\n"
       "Reading String...OK Size=13 [0] [skipped(\"shared\")]\n"
       "Reading String...OK Size=3 [1] [skipped(\"\")]\nFile back.sdb closed.\n"
       "Creating file sub/...error!\nCan't create file sub/!\nExit code: 005\n"},
  };
  // No failing run may leave anything behind in the directory, not even a temporary file.
  const std::vector<std::string> before = listing();
  for (const Case& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.code, c.code) << c.out;
    EXPECT_EQ(o.out, lines(c.out));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(listing(), before);
  }
}

TEST_F(ToolTest, PathWithBlanksIsUsedWhole) {
  fs::create_directory(dir / "My Mods");
  writeFile(dir / "My Mods" / "back spells.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  // A decoy named after the path's first word: reading it would fail the merge, and writing it
  // would change its contents.
  writeFile(dir / "My", "not a database");
  // The input path has a leading blank and a trailing tab. Exit 0 requires those to be dropped
  // while the blanks inside the path are kept.
  Outcome o = run({" My Mods/back spells.sdb\t", "fore.sdb", "My Mods/new spells.sdb"});
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(readFile(dir / "My Mods" / "new spells.sdb"), merged);
  EXPECT_EQ(readFile(dir / "My"), "not a database");
}

TEST_F(ToolTest, OutputReplacesAnInputKeepingItsPermissions) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  fs::permissions(dir / "fore.sdb", fs::perms(0640));
  // The foreground is also the output, so it must be fully read before being replaced.
  Outcome o = run({"back.sdb", "fore.sdb", "fore.sdb"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(readFile(dir / "fore.sdb"), merged);
  if (!kWindows) {
    EXPECT_EQ(fs::status(dir / "fore.sdb").permissions(), fs::perms(0640));
  }
  // Only the two inputs remain, so no temporary file is left beside the replaced one.
  EXPECT_EQ(listing(), (std::vector<std::string>{"back.sdb", "fore.sdb"}));
}

TEST_F(ToolTest, NewFileGetsTheModeTheUmaskLeaves) {
  SKIP_ON_WINDOWS("no permission bits");
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  // umask returns the previous mask, which is restored at the end of the test.
  const mode_t saved = umask(0);
  // Each mode is 0666 with the mask's bits cleared, for example 0666 & ~022 = 0644.
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{077, 0600}, {002, 0664}, {022, 0644}}) {
    umask(mask);  // the tool inherits it
    // Removed so each run creates the file anew and does not keep an earlier mode.
    fs::remove(dir / "new.sdb");
    ASSERT_EQ(run({"back.sdb", "fore.sdb", "new.sdb"}).code, 0);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "new.sdb").permissions()), mode) << std::oct << mask;
  }
  umask(saved);
}

// On Windows too: an output that is a link is written through.
TEST_F(ToolTest, SymbolicLinkKeepsPointingAtItsTarget) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  fs::create_directory(dir / "real");
  writeFile(dir / "real" / "target.sdb", "old");
  // The link's target is relative, so it resolves from the link's own directory to
  // real/target.sdb.
  fs::create_symlink("real/target.sdb", dir / "link.sdb");
  ASSERT_EQ(run({"back.sdb", "fore.sdb", "link.sdb"}).code, 0);
  // The link itself must survive as a link with the same target, and only the target gets the
  // merged bytes.
  EXPECT_TRUE(fs::is_symlink(dir / "link.sdb"));
  EXPECT_EQ(fs::read_symlink(dir / "link.sdb"), "real/target.sdb");
  EXPECT_EQ(readFile(dir / "real" / "target.sdb"), merged);
}

TEST_F(ToolTest, DeviceOutputsAreWrittenInPlaceAndTheirErrorsReported) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  Outcome null = run({"back.sdb", "fore.sdb", kWindows ? "NUL" : "/dev/null"});
  EXPECT_EQ(null.code, 0);
  EXPECT_EQ(null.out, lines("Done. :)\n"));
  // Writing to the null device must create no file in the test directory.
  EXPECT_EQ(listing(), (std::vector<std::string>{"back.sdb", "fore.sdb"}));
  SKIP_ON_WINDOWS("no device that refuses bytes");

  // /dev/full refuses every write with an error.
  Outcome full = run({"back.sdb", "fore.sdb", "/dev/full", "-info"});
  EXPECT_EQ(full.code, 5);
  const std::string tail = full.out.substr(full.out.find("Creating"));
  // Every step up to the end of file reports OK, and the failure surfaces only at "Writing end of
  // file", with exit code 5.
  EXPECT_EQ(tail,
            "Creating file /dev/full...OK\nWriting file header...OK Header size=33\n"
            "Writing block header...OK BlockSize=15\nWriting string 0...OK Size=13\n"
            "Writing block header...OK BlockSize=8\nWriting string 0...OK Size=6\n"
            "Writing end of file...error!\nCan't write file /dev/full!\nExit code: 005\n");
  Outcome plain = run({"back.sdb", "fore.sdb", "/dev/full"});
  // Without -info, only the error line and the exit code are printed.
  EXPECT_EQ(plain.out, "Can't write file /dev/full!\nExit code: 005\n");
}

TEST_F(ToolTest, ReadErrorIsReported) {
  // /proc/self/mem opens, but reading it at offset 0 fails.
  SKIP_ON_WINDOWS("no /proc");
  writeFile(dir / "back.sdb", back);
  // Skips where /proc/self/mem cannot be opened for reading.
  if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc";
  Outcome o = run({"back.sdb", "/proc/self/mem", "new.sdb", "-info"});
  // A read failure exits with 2, and its message has no trailing newline.
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "Reading file /proc/self/mem...error!\nCan't read file /proc/self/mem!\nExit code: 002");
}

TEST_F(ToolTest, ReadOnlyOutputIsNotReplaced) {
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  writeFile(dir / "locked.sdb", "keep");
  fs::permissions(dir / "locked.sdb", fs::perms(0444));
  std::vector<std::string> args = {"back.sdb", "fore.sdb", "locked.sdb"};
  // For root, the tool is run through setpriv as user and group 65534 with no extra groups.
  if (!kWindows && geteuid() == 0) {
    // Root may write any file: the tool runs as a user who may not.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user";
    // Opens the directory to everyone, so the unprivileged user can reach the files in it.
    fs::permissions(dir, fs::perms(0777));
    // program is the path of the tool under test; the setpriv options go in front of it, and
    // setpriv becomes the program that is run.
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = "/usr/bin/setpriv";
  }
  Outcome o = run(args);
  EXPECT_EQ(o.code, 5);
  // The locked file must still hold its old bytes.
  EXPECT_EQ(readFile(dir / "locked.sdb"), "keep");
}

// A crafted name cannot send a terminal its own control sequences; a script
// reading redirected output still gets the raw bytes.
TEST_F(ToolTest, NamesOnATerminalShowTheirControlBytesEscaped) {
  // The name holds an ESC-started colour sequence and a DEL byte.
  writeFile(dir / "back.sdb", Database{{Block(3, {Str("a\x1b[31mb\x7f")})}}.encode());
  writeFile(dir / "fore.sdb", Database{}.encode());
  // The tool's standard output goes to the terminal side of this pseudo-terminal, and the test
  // reads what it shows from the master.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals here";
  const pid_t pid = start({"back.sdb", "fore.sdb", "out.sdb", "-info"}, {.stdoutPath = ptsname(master)});
  std::string shown = readUntil(master, "Done. :)", 20);
  EXPECT_EQ(finish(pid).code, 0);
  close(master);
  if (kWindows) {
    // Wine's console moves and shows its cursor between the pieces of a
    // line; those sequences of its own go, any other stays.
    std::string plain;
    // Drops sequences of ESC [ followed by ?, digits and semicolons and ending in one of h, l, K,
    // C, H, G or J. For example "\x1b[?25h" goes, but the name's "\x1b[31m" ends in m and stays,
    // so the check below still sees it.
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const std::size_t end = shown.find_first_not_of("?0123456789;", i + 2);
      if (shown.compare(i, 2, "\x1b[") == 0 && end != std::string::npos &&
          std::string_view("hlKCHGJ").find(shown[end]) != std::string_view::npos) {
        i = end;
        continue;
      }
      plain += shown[i];
    }
    shown = plain;
  }
  // On a terminal, the control bytes must be shown as \x escapes.
  EXPECT_NE(shown.find("[added(\"a\\x1b[31mb\\x7f\")]"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[31m"), std::string::npos) << shown;

  // With output redirected, the same name must appear with its raw bytes.
  const Outcome redirected = run({"back.sdb", "fore.sdb", "out.sdb", "-info"});
  EXPECT_NE(redirected.out.find(lines("[added(\"a\x1b[31mb\x7f\")]\n")), std::string::npos) << redirected.out;
}

TEST_F(ToolTest, TerminalShowsEachMessageAsItIsPrinted) {
  SKIP_ON_WINDOWS("uses a pseudo-terminal and a named pipe");
  // Opening a named pipe for writing waits for a reader, so the tool stops
  // right after "Creating file out.fifo..." until the test reads.
  writeFile(dir / "back.sdb", back);
  writeFile(dir / "fore.sdb", fore);
  // Opening this named pipe for writing blocks the tool until the test opens it for reading.
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0600), 0);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  pid_t pid = start({"back.sdb", "fore.sdb", "out.fifo", "-info"}, {.stdoutPath = ptsname(master)});
  // Seeing this text while the tool is still blocked shows that it was flushed to the terminal
  // before the open.
  EXPECT_NE(readUntil(master, "Creating file out.fifo...").find("Creating file out.fifo..."), std::string::npos);

  // Opening the read end lets the tool go on. The loop reads until end of file, when the tool
  // closes the pipe.
  int pipe = open((dir / "out.fifo").c_str(), O_RDONLY);
  std::string written;
  char buf[4096];
  for (ssize_t n; (n = read(pipe, buf, sizeof buf)) > 0;) written.append(buf, static_cast<std::size_t>(n));
  close(pipe);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(written, merged);

  // Redirected to a file, the output waits in its buffer until the end.
  pid = start({"back.sdb", "fore.sdb", "out.fifo", "-info"});
  // Waits 200 ms while the tool is blocked on the pipe. An empty .stdout then means the printed
  // text is still in the tool's buffer.
  usleep(200 * 1000);
  EXPECT_EQ(readFile(dir / ".stdout"), "");
  // Draining the pipe lets the tool finish, after which its buffered output must be in .stdout.
  pipe = open((dir / "out.fifo").c_str(), O_RDONLY);
  while (read(pipe, buf, sizeof buf) > 0) {
  }
  close(pipe);
  waitpid(pid, &status, 0);
  EXPECT_NE(readFile(dir / ".stdout").find("Creating file out.fifo...OK\n"), std::string::npos);
}

TEST_F(ToolTest, KilledRunLeavesTheOutputAsItWasOrComplete) {
  SKIP_ON_WINDOWS("killed here by a POSIX signal");
  std::vector<Block> blocks;
  for (int b = 0; b < 10; ++b) {
    std::vector<Str> strings;
    // 10 blocks of 500 strings, each with a 1900-byte rest, so writing takes long enough to be
    // interrupted.
    for (int i = 0; i < 500; ++i) strings.push_back(Str(numbered("s", i), std::string(1900, 'a' + b)));
    blocks.emplace_back(b, strings);
  }
  const std::string big = Database(blocks).encode();  // about 10 MB
  writeFile(dir / "back.sdb", big);
  writeFile(dir / "fore.sdb", fore);
  // The complete output of an uninterrupted run is the only new content allowed after a kill.
  ASSERT_EQ(run({"back.sdb", "fore.sdb", "complete.sdb"}).code, 0);
  const std::string complete = readFile(dir / "complete.sdb");

  int sawOld = 0, sawNew = 0;
  for (int i = 0; i < 24; ++i) {
    writeFile(dir / "out.sdb", "old contents");
    pid_t pid = start({"back.sdb", "fore.sdb", "out.sdb"});
    // Waits 2 ms times i before the kill, that is 0 to 46 ms over the 24 runs.
    usleep(static_cast<useconds_t>(2000 * i));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string now = readFile(dir / "out.sdb");
    // The output must be either fully old or fully new, never partly written.
    ASSERT_TRUE(now == "old contents" || now == complete) << "killed after " << 2 * i << " ms";
    (now == complete ? sawNew : sawOld)++;
    // A killed run may leave its unfinished temporary file behind, never
    // anything under the output's name.
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(".out.sdb.tessivar-", 0) == 0) fs::remove(e.path());
  }
  // At least one kill must land before the run completes, or the loop would never have tested an
  // interrupted write.
  EXPECT_GT(sawOld, 0) << sawNew << " runs completed before they were killed";
}

TEST_F(ToolTest, FullFileSystemLeavesTheOutputAsItWas) {
  SKIP_ON_WINDOWS("mounts a small file system");
  const fs::path small = dir / "small";
  fs::create_directory(small);
  // Needs root and a successful mount of a 64 KB tmpfs; the database of about 100 KB cannot fit in
  // it.
  if (geteuid() != 0 || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  std::vector<Str> strings;
  for (int i = 0; i < 100; ++i) strings.push_back(Str(numbered("s", i), std::string(1000, 'x')));
  writeFile(dir / "back.sdb", Database{{Block(0, strings)}}.encode());  // about 100 KB
  writeFile(dir / "fore.sdb", fore);
  writeFile(small / "out.sdb", "old contents");
  Outcome o = run({"back.sdb", "fore.sdb", "small/out.sdb"});
  // The output and the entry count are read before unmounting, because unmounting the tmpfs
  // discards its files.
  const std::string left = readFile(small / "out.sdb");
  const auto entries = std::distance(fs::directory_iterator(small), fs::directory_iterator());
  umount(small.c_str());
  EXPECT_EQ(o.code, 5);
  EXPECT_EQ(o.out, "Can't write file small/out.sdb!\nExit code: 005\n");
  EXPECT_EQ(left, "old contents");
  // The one entry is the old output, so the failed write left no temporary file on the small file
  // system.
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace tessivar
