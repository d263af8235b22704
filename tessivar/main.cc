/*
 * Picks the run with key prompts when the process has a console of its own, and the plain
 * command-line run otherwise, both over the real file system and standard output.
 */
#include <cstdio>
#include <new>

#include "system/arguments.h"
#include "cli/keyboard.h"
#include "cli/standard_output.h"
#include "system/file_env.h"
#include "system/own_console.h"
#include "tessivar/driver.h"
#include "tessivar/own_console_run.h"

namespace {

int runMain(const tessivar::Arguments& args) {
  tessivar::StandardOutput output;
  int code;
  try {
    tessivar::StringTable table;
    if (tessivar::platform::inConsoleOfItsOwn()) {
      tessivar::ConsoleKeyboard keys;
      code = tessivar::runInOwnConsole(args.afterProgramName(), tessivar::fileSystemEnv(), output, table, keys);
    } else {
      code = tessivar::runTool(args.afterProgramName(), tessivar::fileSystemEnv(), output, table);
    }
  } catch (const std::bad_alloc&) {
    // The table is reserved whole at the start; without it nothing was read
    // or written.
    code = tessivar::reportFailure(output, tessivar::Fault{tessivar::Fault::Kind::kOutOfMemory});
  }
  // Flushed before returning, so everything printed through stdout has left its buffer before the
  // code is handed back.
  std::fflush(stdout);
  return code;
}

}  // namespace

TESSIVAR_MAIN(runMain)
