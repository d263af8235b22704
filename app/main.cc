#include <cstdio>

#include "app/driver.h"

int main(int argc, char** argv) {
  tessivar::StandardOutput output;
  tessivar::StringTable table;
  int code = tessivar::runTool(argc, argv, tessivar::defaultEnv(), output, table);
  std::fflush(stdout);
  return code;
}
