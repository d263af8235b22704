#include <cstdio>
#include <new>

#include "cli/arguments.h"
#include "cli/standard_output.h"
#include "sdbtool/sdbtool.h"

namespace {

int runMain(const tessivar::Arguments& args) {
  tessivar::StandardOutput out;
  tessivar::StandardOutput err(tessivar::StandardOutput::Stream::kError);
  int code;
  try {
    const std::vector<std::string>& words = args.words();
    code = tessivar::sdbtool::run(std::vector<std::string>(words.begin() + 1, words.end()), tessivar::defaultEnv(),
                                  out, err);
  } catch (const std::bad_alloc&) {
    err.write("sdbtool: not enough memory\n", tessivar::TextKind::kText);
    code = 2;
  }
  if (std::fflush(stdout) != 0 && code == 0) code = 2;  // a listing cut short is no success
  return code;
}

}  // namespace

TESSIVAR_MAIN(runMain)
