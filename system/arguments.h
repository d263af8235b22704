// The command line as UTF-8, on every system. On Windows the arguments are
// taken in UTF-16 (wmain), so a path in any script arrives as typed,
// whatever the system's ANSI code page can show.
#pragma once

#include <string>
#include <vector>

#include "system/platform_files.h"

#ifdef _WIN32
#include "system/wide_text.h"
#endif

namespace tessivar {

class Arguments {
 public:
  Arguments(int argc, char** argv) : words_(argv, argv + argc) {}
#ifdef _WIN32
  Arguments(int argc, wchar_t** argv) {
    for (int i = 0; i < argc; ++i) words_.push_back(utf8FromWide(reinterpret_cast<const char16_t*>(argv[i])));
  }
#endif
  // Every argument after the program name.
  std::vector<std::string> afterProgramName() const {
    return words_.empty() ? words_ : std::vector<std::string>(words_.begin() + 1, words_.end());
  }

 private:
  std::vector<std::string> words_;
};

}  // namespace tessivar

// The entry point of a command-line tool: readies the process before it
// opens anything, then runs `body` (int body(const Arguments&)) on the
// command line as UTF-8; on Windows from wmain, in UTF-16.
#ifdef _WIN32
#define TESSIVAR_MAIN(body)                           \
  int wmain(int argc, wchar_t** argv) {               \
    ::tessivar::platform::prepareProcess();           \
    return body(::tessivar::Arguments(argc, argv));   \
  }
#else
#define TESSIVAR_MAIN(body)                           \
  int main(int argc, char** argv) {                   \
    ::tessivar::platform::prepareProcess();           \
    return body(::tessivar::Arguments(argc, argv));   \
  }
#endif
