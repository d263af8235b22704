#include <cstdio>
#include <new>

#include "cli/arguments.h"
#include "cli/standard_output.h"
#include "tessivar/driver.h"

namespace {

int runMain(const tessivar::Arguments& args) {
  tessivar::StandardOutput output;
  int code;
  try {
    tessivar::StringTable table;
    code = tessivar::runTool(args.count(), args.values(), tessivar::defaultEnv(), output, table);
  } catch (const std::bad_alloc&) {
    // The table is reserved whole at the start; without it nothing was read
    // or written.
    tessivar::Console(output, false).say("Not enough memory!\n");
    code = 4;
  }
  std::fflush(stdout);
  return code;
}

}  // namespace

TESSIVAR_MAIN(runMain)
