#include <cstdio>
#include <new>

#include "app/driver.h"

int main(int argc, char** argv) {
  tessivar::StandardOutput output;
  int code;
  try {
    tessivar::StringTable table;
    code = tessivar::runTool(argc, argv, tessivar::defaultEnv(), output, table);
  } catch (const std::bad_alloc&) {
    // The table is reserved whole at the start; without it nothing was read
    // or written.
    tessivar::Console(output, false).say("Not enough memory!\n");
    code = 4;
  }
  std::fflush(stdout);
  return code;
}
