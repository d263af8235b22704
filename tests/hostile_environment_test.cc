// The tool run as a process where its surroundings work against it: closed
// standard streams, readers that go away, size limits, signals, long names,
// odd outputs and failing disks. Whatever happens, the output is the old file
// or the complete merge, and no temporary file is left behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/database_builder.h"
#include "tests/process_test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;
namespace fs = std::filesystem;

class HostileEnvironment : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    writeFile(dir / "empty.sdb", Database{}.encode());
  }

  // A database of `count` strings of about 1,500 bytes each, 2000 a block.
  static std::string large(int count) {
    std::vector<Block> blocks;
    for (int b = 0; b * 2000 < count; ++b) {
      std::vector<Str> strings;
      for (int i = b * 2000; i < std::min(count, b * 2000 + 2000); ++i)
        strings.push_back(Str(numbered("spell ", i), std::string(1500, 'x')));
      blocks.emplace_back(b, strings);
    }
    return Database(blocks).encode();
  }

};

TEST_F(HostileEnvironment, ClosedStandardOutputTakesNoFileIntoTheDatabase) {
  // Enough messages to fill a buffer of standard output.
  std::vector<Str> many;
  for (int i = 0; i < 2000; ++i) many.push_back(Str(numbered("s", i)));
  const std::string db = Database{{Block(0, many)}}.encode();
  writeFile(dir / "many.sdb", db);
  const Outcome o = finish(start({"empty.sdb", "many.sdb", "out.sdb", "-info"}, {.closeStdout = true}));
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(readFile(dir / "out.sdb"), db);
}

TEST_F(HostileEnvironment, StandardOutputGoingAwayDoesNotStopTheMerge) {
  SKIP_ON_WINDOWS("a POSIX pipe without a reader");
  writeFile(dir / "big.sdb", large(200));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);  // as `tessivar ... -info | head` once head has ended
  const Outcome o = finish(start({"empty.sdb", "big.sdb", "out.sdb", "-info"}, {.stdoutFd = ends[1]}));
  close(ends[1]);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(readFile(dir / "out.sdb"), readFile(dir / "big.sdb"));
}

TEST_F(HostileEnvironment, OutputPipeWhoseReaderStopsIsAWriteError) {
  SKIP_ON_WINDOWS("a POSIX named pipe");
  writeFile(dir / "big.sdb", large(1000));  // far more than a pipe holds
  ASSERT_EQ(mkfifo((dir / "p").c_str(), 0600), 0);
  const pid_t pid = start({"empty.sdb", "big.sdb", "p"});
  // Opened without waiting for the writer, then waiting for the bytes a
  // while: a run that never writes there fails the test instead of hanging it.
  int reader = open((dir / "p").c_str(), O_RDONLY | O_NONBLOCK);
  struct pollfd ready = {reader, POLLIN, 0};
  EXPECT_EQ(poll(&ready, 1, 10000), 1);
  char head[10];
  EXPECT_GT(read(reader, head, sizeof head), 0);
  close(reader);
  const Outcome o = finish(pid);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.code, 5);
  EXPECT_EQ(o.out, "Can't write file p!\nExit code: 005\n");
}

TEST_F(HostileEnvironment, FileSizeLimitIsAWriteError) {
  SKIP_ON_WINDOWS("a POSIX resource limit");
  writeFile(dir / "big.sdb", large(1000));
  writeFile(dir / "out.sdb", "old contents");
  const Outcome o = finish(start({"empty.sdb", "big.sdb", "out.sdb"}, {.shellPrefix = "ulimit -f 100"}));
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.code, 5);
  EXPECT_EQ(o.out, "Can't write file out.sdb!\nExit code: 005\n");
  EXPECT_EQ(readFile(dir / "out.sdb"), "old contents");
  EXPECT_FALSE(temporaryLeft());
}

TEST_F(HostileEnvironment, EndingSignalRemovesTheTemporaryFileAndEndsTheRunByIt) {
  SKIP_ON_WINDOWS("POSIX signals");
  writeFile(dir / "big.sdb", large(20000));  // about 30 MB
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    writeFile(dir / "out.sdb", "old contents");
    // Signalled as soon as its temporary file is there: while it writes.
    const pid_t pid = start({"empty.sdb", "big.sdb", "out.sdb"});
    const bool seen = waitForTemporaryFile();
    kill(pid, sig);
    const Outcome o = finish(pid);
    ASSERT_TRUE(seen);
    if (o.code == 0) continue;  // finished before the signal came: nothing to see
    EXPECT_EQ(o.signal, sig);
    EXPECT_EQ(readFile(dir / "out.sdb"), "old contents");
    EXPECT_FALSE(temporaryLeft());
  }
}

TEST_F(HostileEnvironment, LongestOutputNamesGetATemporaryFileBesideThem) {
  writeFile(dir / "fore.sdb", Database{{Block(3, {Str("abc")})}}.encode());
  for (std::size_t length : {238u, 239u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".sdb";
    ASSERT_EQ(run({"empty.sdb", "fore.sdb", name}).code, 0) << length;  // new
    writeFile(dir / name, "old");
    ASSERT_EQ(run({"empty.sdb", "fore.sdb", name}).code, 0) << length;  // replacing
    EXPECT_EQ(readFile(dir / name), readFile(dir / "fore.sdb"));
    fs::remove(dir / name);
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"empty.sdb", "fore.sdb"}));
}

TEST_F(HostileEnvironment, StandardOutputAsTheOutputIsWrittenInPlace) {
  SKIP_ON_WINDOWS("/dev/stdout");
  const std::string db = Database{{Block(3, {Str("abc")})}}.encode();
  writeFile(dir / "fore.sdb", db);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = start({"empty.sdb", "fore.sdb", "/dev/stdout"}, {.stdoutFd = ends[1]});
  close(ends[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(ends[0]);
  EXPECT_EQ(finish(pid).code, 0);
  EXPECT_EQ(got, db + "Done. :)\n");
}

TEST_F(HostileEnvironment, LinksAreFollowedFromTheirOwnFolderAndNeverReplaced) {
  SKIP_ON_WINDOWS("symbolic links");
  const std::string db = Database{{Block(3, {Str("abc")})}}.encode();
  writeFile(dir / "fore.sdb", db);
  fs::create_directory(dir / "sub");
  writeFile(dir / "sub" / "target.sdb", "old");
  writeFile(dir / "target.sdb", "not this one");
  fs::create_symlink("target.sdb", dir / "sub" / "link.sdb");
  ASSERT_EQ(run({"empty.sdb", "fore.sdb", "sub/link.sdb"}).code, 0);
  EXPECT_EQ(readFile(dir / "sub" / "target.sdb"), db);
  EXPECT_EQ(readFile(dir / "target.sdb"), "not this one");
  EXPECT_TRUE(fs::is_symlink(dir / "sub" / "link.sdb"));

  // A chain of 40 links is followed to its end; one more is refused, every
  // link left as it is.
  for (const auto& [links, folder] : {std::pair{40, "long"}, std::pair{41, "chain"}}) {
    SCOPED_TRACE(links);
    const fs::path chain = dir / folder;
    fs::create_directory(chain);
    writeFile(chain / "end.sdb", "old");
    fs::create_symlink("end.sdb", chain / std::to_string(links - 1));
    for (int i = links - 2; i >= 0; --i) fs::create_symlink(std::to_string(i + 1), chain / std::to_string(i));
    const Outcome o = run({"empty.sdb", "fore.sdb", std::string(folder) + "/0"});
    for (int i = 0; i < links; ++i) EXPECT_TRUE(fs::is_symlink(chain / std::to_string(i))) << i;
    if (links == 40) {
      EXPECT_EQ(o.code, 0);
      EXPECT_EQ(readFile(chain / "end.sdb"), db);
    } else {
      EXPECT_EQ(o.code, 5);
      EXPECT_EQ(o.out, "Can't create file chain/0!\nExit code: 005\n");
      EXPECT_EQ(readFile(chain / "end.sdb"), "old");
    }
  }
}

// A hangup the caller chose to ignore (nohup, trap '' HUP) does not end the
// run.
TEST_F(HostileEnvironment, IgnoredHangupDoesNotEndTheRun) {
  SKIP_ON_WINDOWS("POSIX signals");
  const std::string big = large(20000);
  writeFile(dir / "big.sdb", big);
  writeFile(dir / "out.sdb", "old contents");
  Launch ignoring;
  ignoring.shellPrefix = "trap '' HUP";
  const pid_t pid = start({"empty.sdb", "big.sdb", "out.sdb"}, ignoring);
  const bool seen = waitForTemporaryFile();
  kill(pid, SIGHUP);
  const Outcome o = finish(pid);
  EXPECT_TRUE(seen);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(readFile(dir / "out.sdb"), big);
  EXPECT_FALSE(temporaryLeft());
}

TEST_F(HostileEnvironment, ReplacedFileKeepsItsOwner) {
  SKIP_ON_WINDOWS("POSIX owners");
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  writeFile(dir / "fore.sdb", Database{{Block(3, {Str("abc")})}}.encode());
  writeFile(dir / "out.sdb", "old");
  ASSERT_EQ(chown((dir / "out.sdb").c_str(), 1, 1), 0);
  ASSERT_EQ(run({"empty.sdb", "fore.sdb", "out.sdb"}).code, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "out.sdb").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1u);
  EXPECT_EQ(st.st_gid, 1u);
}

#ifdef TESSIVAR_FAILING_FSYNC
// The settings that preload the failing disk into the tool.
std::vector<std::string> failingDisk(std::vector<std::string> settings) {
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  if (const char* set = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + set;
  const char* preload = std::getenv("TESSIVAR_TEST_FAILING_FSYNC");  // where the tests run from a copy
  settings.push_back(std::string("LD_PRELOAD=") + (preload != nullptr ? preload : TESSIVAR_FAILING_FSYNC));
  settings.push_back(asan);
  return settings;
}

// A flush that fails before the rename leaves the old file; one that fails
// on the folder after it cannot undo a success.
TEST_F(HostileEnvironment, FailingFlushes) {
  const std::string db = Database{{Block(3, {Str("abc")})}}.encode();
  writeFile(dir / "fore.sdb", db);
  struct Case {
    const char* failing;
    int code;
    std::string out, left;
  };
  const Case cases[] = {{"file", 5, "Can't write file out.sdb!\nExit code: 005\n", "old"},
                        {"dir", 0, "Done. :)\n", db}};
  for (const Case& c : cases) {
    writeFile(dir / "out.sdb", "old");
    environment = failingDisk({std::string("TESSIVAR_FAIL_FSYNC=") + c.failing});
    const Outcome o = run({"empty.sdb", "fore.sdb", "out.sdb"});
    EXPECT_EQ(o.code, c.code) << c.failing;
    EXPECT_EQ(o.out, c.out) << c.failing;
    EXPECT_EQ(readFile(dir / "out.sdb"), c.left) << c.failing;
    EXPECT_FALSE(temporaryLeft()) << c.failing;
  }
}

// The file is on disk before it is renamed into place, and the folder after.
TEST_F(HostileEnvironment, FolderIsFlushedAfterTheRename) {
  writeFile(dir / "fore.sdb", Database{{Block(3, {Str("abc")})}}.encode());
  environment = failingDisk({"TESSIVAR_RECORD_CALLS=" + (dir / "calls").string()});
  ASSERT_EQ(run({"empty.sdb", "fore.sdb", "out.sdb"}).code, 0);
  EXPECT_EQ(readFile(dir / "calls"), "fsync file\nrename\nfsync dir\n");
}

// A run ended where none of its code runs, between the flush and the
// rename, leaves the complete new database under the name the manual gives
// (.NAME.tessivar-XXXXXX beside the output, NAME cut where the whole would
// pass the 255 bytes a name may take), and the old output as it was.
TEST_F(HostileEnvironment, AKilledRunLeavesItsTemporaryFileUnderTheDocumentedName) {
  const std::string db = Database{{Block(3, {Str("abc")})}}.encode();
  writeFile(dir / "fore.sdb", db);
  for (const std::string& name : {std::string("out.sdb"), std::string(250, 'n') + ".sdb"}) {
    SCOPED_TRACE(name.size());
    writeFile(dir / name, "old");
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(dir)) before.insert(e.path().filename().string());
    environment = failingDisk({"TESSIVAR_KILL_AT_RENAME=1"});
    const Outcome o = run({"empty.sdb", "fore.sdb", name});
    EXPECT_EQ(o.signal, SIGKILL);
    EXPECT_EQ(readFile(dir / name), "old");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
      if (!before.count(e.path().filename().string())) left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    const std::string lead = "." + name.substr(0, 255 - 1 - 16) + ".tessivar-";
    EXPECT_EQ(left[0].substr(0, lead.size()), lead);
    const std::string unique = left[0].substr(std::min(lead.size(), left[0].size()));
    EXPECT_EQ(unique.size(), 6u) << left[0];
    EXPECT_TRUE(std::all_of(unique.begin(), unique.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        << left[0];
    EXPECT_TRUE(temporaryLeft());
    EXPECT_EQ(readFile(dir / left[0]), db);
    fs::remove(dir / left[0]);
  }
}

// A rename into place that fails (a sticky folder over another user's file)
// is a failed write: the old file stays, and success is never claimed.
TEST_F(HostileEnvironment, FailedRenameKeepsTheOldFile) {
  writeFile(dir / "fore.sdb", Database{{Block(3, {Str("abc")})}}.encode());
  writeFile(dir / "out.sdb", "old");
  environment = failingDisk({"TESSIVAR_FAIL_RENAME=1"});
  const Outcome o = run({"empty.sdb", "fore.sdb", "out.sdb"});
  EXPECT_EQ(o.code, 5);
  EXPECT_EQ(o.out, "Can't write file out.sdb!\nExit code: 005\n");
  EXPECT_EQ(readFile(dir / "out.sdb"), "old");
  EXPECT_FALSE(temporaryLeft());
}
#endif

}  // namespace
}  // namespace tessivar
