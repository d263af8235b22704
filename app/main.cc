#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/driver.h"
#include "db/platform_files.h"

namespace {

int runMain(int argc, const char* const* argv) {
  tessivar::platform::prepareProcess();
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

}  // namespace

#ifdef _WIN32
#include "db/wide_text.h"

// The arguments as the user typed them, in any script: taken in UTF-16 and
// held as UTF-8, whatever the system's ANSI code page can show.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(tessivar::utf8FromWide(reinterpret_cast<const char16_t*>(argv[i])));
  std::vector<const char*> pointers;
  for (const std::string& a : args) pointers.push_back(a.c_str());
  return runMain(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return runMain(argc, argv); }
#endif
