/*
 * Runs the executable under test as a real process with posix_spawnp, in a fresh temporary folder.
 * Its standard output and error go to hidden files there, which finish reads back into an Outcome
 * after waiting for the process. SetUp makes the folder and TearDown removes it. Every start must
 * be paired with finish, which reaps the process and deletes both files. Windows builds run the
 * program through a launcher, give expected text CR LF endings through lines(), and keep standard
 * error as wineNotes.
 */
#include "tests/process_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tessivar::testing {

namespace fs = std::filesystem;

namespace {

// The executable under test: set at build time, or by TESSIVAR_TEST_BINARY
// where the tests run from a copy of the build (as another user).
std::string defaultProgram() {
  const char* set = std::getenv("TESSIVAR_TEST_BINARY");
  // The environment variable wins over the path fixed at build time.
  return set != nullptr ? set : TESSIVAR_BINARY;
}

}  // namespace

std::string lines(const std::string& text) {
  // Only Windows builds need the CR, so other builds get the text back unchanged.
  if (!kWindows) return text;
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readUntil(int fd, const std::string& wanted, int seconds) {
  std::string got;
  // Each poll waits at most 100 ms, so seconds * 10 passes bound the wait: 10 seconds allow 100
  // polls. A timed-out poll still counts as a pass. The loop stops early when wanted has arrived,
  // or when read returns 0 at end of input or fails.
  for (int waited = 0; got.find(wanted) == std::string::npos && waited < seconds * 10; ++waited) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void ProcessTest::SetUp() {
  program = defaultProgram();
  // mkdtemp replaces the XXXXXX in place, so templ then holds the folder's name.
  char templ[] = "/tmp/tessivar-test-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  dir = templ;
}

void ProcessTest::TearDown() {
  std::error_code ignored;
  // Owner rights are added back to every directory first, because a test may have removed them,
  // and remove_all could then not enter or delete. The error_code versions keep TearDown from
  // throwing.
  for (const auto& e : fs::recursive_directory_iterator(dir, ignored))
    if (e.is_directory(ignored)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir, ignored);
}

bool ProcessTest::temporaryLeft() const {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".tessivar-") != std::string::npos) return true;
  return false;
}

bool ProcessTest::waitForTemporaryFile() const {
  // 20000 checks, 500 µs apart, wait about ten seconds plus the time the listings take.
  for (int i = 0; i < 20000; ++i) {
    if (temporaryLeft()) return true;
    usleep(500);
  }
  return false;
}

Outcome ProcessTest::run(const std::vector<std::string>& args) {
  Outcome o = finish(start(args));
  // Now and then Wine itself fails to start a program ("ShellExecuteEx
  // failed"), before any of the program runs: that run is tried again.
  for (int again = 0; kWindows && again < 3 && o.out.find("ShellExecuteEx failed") != std::string::npos; ++again)
    o = finish(start(args));
  return o;
}

pid_t ProcessTest::start(const std::vector<std::string>& args, const Launch& how) {
  std::vector<std::string> words;
  // With a prefix, sh runs PREFIX and then execs "$@", with "sh" as $0 and the launcher, program
  // and arguments as $@. exec puts the tool in the shell's place, so the pid waited on is the
  // tool's.
  if (!how.shellPrefix.empty()) words = {"/bin/sh", "-c", how.shellPrefix + "; exec \"$@\"", "sh"};
#ifdef TESSIVAR_LAUNCHER
  words.push_back(TESSIVAR_LAUNCHER);
#endif
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must stay alive and unchanged until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::vector<std::string> settings = environment;
  // The test's own settings are placed before the inherited ones.
  for (char** e = environ; *e != nullptr; ++e) settings.push_back(*e);  // the first of a name wins
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);

  const fs::path outPath = how.stdoutPath.empty() ? dir / ".stdout" : fs::path(how.stdoutPath);
  const fs::path errPath = dir / ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output is chosen in this order: closed, a given descriptor, and otherwise a file
  // truncated on open.
  if (how.closeStdout)
    posix_spawn_file_actions_addclose(&actions, 1);
  else if (how.stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, how.stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The opens come before the chdir, but dir is absolute, so both files land in dir. Relative
  // paths in the arguments resolve inside dir.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // When the spawn fails, pid is not set and the test is marked failed.
  EXPECT_EQ(rc, 0) << argv[0];
  return pid;
}

Outcome ProcessTest::finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // finish always reads dir/.stdout. When start sent standard output elsewhere, that file does not
  // exist and out comes back empty.
  const fs::path outPath = dir / ".stdout", errPath = dir / ".stderr";
  // A process ended by a signal gets code -1 and that signal's number.
  Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0,
            readFile(outPath), readFile(errPath)};
  if (kWindows) std::swap(o.err, o.wineNotes);  // Wine's own notes; the tool writes nothing there
  fs::remove(outPath);
  fs::remove(errPath);
  return o;
}

std::vector<std::string> ProcessTest::listing() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Sorting makes listings comparable, whatever order the directory gives.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tessivar::testing
