// Runs a built executable as a process on real files, in a fresh folder,
// and gives back its exit code and what it printed. Built for the Wine
// tests, it runs the Windows executable under Wine, where every line the
// tool prints ends in CR LF.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessivar::testing {

#ifdef TESSIVAR_LAUNCHER
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

#define SKIP_ON_WINDOWS(why) \
  if (::tessivar::testing::kWindows) GTEST_SKIP() << why

// Expected console text: on Windows each line ends in CR LF.
std::string lines(const std::string& text);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Reads from fd until `wanted` has arrived, or for `seconds` at the most.
std::string readUntil(int fd, const std::string& wanted, int seconds = 10);

struct Outcome {
  int code;  // the exit code, or -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
  std::string wineNotes = {};  // what Wine itself said, to show when a test fails
};

// How a process is started, beyond its arguments.
struct Launch {
  std::string stdoutPath = {};        // instead of dir/.stdout
  int stdoutFd = -1;                  // instead of a file: this descriptor
  bool closeStdout = false;           // start with descriptor 1 closed (>&-)
  std::string shellPrefix = {};       // run through sh -c "PREFIX; exec tool ..."
};

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the tool in dir with these arguments and waits for it.
  Outcome run(const std::vector<std::string>& args);

  // Starts the tool in dir, its output going to dir/.stdout and
  // dir/.stderr unless `how` says otherwise.
  pid_t start(const std::vector<std::string>& args, const Launch& how = {});
  // Waits for a process started with start() and collects its output.
  Outcome finish(pid_t pid);

  // The names in dir, sorted, for checking that a run left nothing behind.
  std::vector<std::string> listing() const;

  // Whether a temporary file of the tool is in dir.
  bool temporaryLeft() const;
  // Waits, ten seconds at the most, until one is: the tool is writing.
  bool waitForTemporaryFile() const;

  // The program run: tessivar unless a test names another.
  std::string program;
  // NAME=value settings added to the environment of every process started.
  std::vector<std::string> environment;
  std::filesystem::path dir;
};

}  // namespace tessivar::testing
