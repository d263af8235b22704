// The command line as UTF-8, on every system. On Windows the arguments are
// taken in UTF-16 (wmain), so a path in any script arrives as typed,
// whatever the system's ANSI code page can show.
#pragma once

#include <string>
#include <vector>

#include "core/platform_files.h"

#ifdef _WIN32
#include "core/wide_text.h"
#endif

namespace tessivar {

class Arguments {
 public:
  Arguments(int argc, char** argv) : words_(argv, argv + argc) { point(); }
#ifdef _WIN32
  Arguments(int argc, wchar_t** argv) {
    for (int i = 0; i < argc; ++i) words_.push_back(utf8FromWide(reinterpret_cast<const char16_t*>(argv[i])));
    point();
  }
#endif
  int count() const { return static_cast<int>(words_.size()); }
  const char* const* values() const { return pointers_.data(); }
  const std::vector<std::string>& words() const { return words_; }

 private:
  void point() {
    for (const std::string& w : words_) pointers_.push_back(w.c_str());
    pointers_.push_back(nullptr);
  }
  std::vector<std::string> words_;
  std::vector<const char*> pointers_;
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
