#include <cstdio>
#include <new>

#include "system/arguments.h"
#include "cli/keyboard.h"
#include "cli/standard_output.h"
#include "system/own_console.h"
#include "sdbtool/sdbtool.h"
#include "system/file_env.h"

namespace {

int runMain(const tessivar::Arguments& args) {
  tessivar::StandardOutput out;
  tessivar::StandardOutput err(tessivar::StandardOutput::Stream::kError);
  int code;
  try {
    const std::vector<std::string> words = args.afterProgramName();
    // Started from Explorer with nothing asked: a window that would close
    // at once shows the help, and waits. A command always runs.
    if (tessivar::platform::inConsoleOfItsOwn() && !tessivar::sdbtool::asksForSomething(words)) {
      tessivar::ConsoleKeyboard keys;
      return tessivar::sdbtool::runInOwnConsole(words, out, keys);
    }
    code = tessivar::sdbtool::run(words, tessivar::fileSystemEnv(), out, err);
  } catch (const std::bad_alloc&) {
    code = tessivar::sdbtool::reportFailure(err, tessivar::Fault{tessivar::Fault::Kind::kOutOfMemory});
  }
  // A listing cut short is no success.
  if (std::fflush(stdout) != 0 && code == 0)
    code = tessivar::sdbtool::reportFailure(err, tessivar::Fault{tessivar::Fault::Kind::kCannotWrite, "standard output"});
  return code;
}

}  // namespace

TESSIVAR_MAIN(runMain)
