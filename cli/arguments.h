// The command line as UTF-8, on every system. On Windows the arguments are
// taken in UTF-16 (wmain), so a path in any script arrives as typed,
// whatever the system's ANSI code page can show.
#pragma once

#include <string>
#include <vector>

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
