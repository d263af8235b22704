// Standard output and standard error of the command-line tools.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/text_sink.h"
#include "system/standard_streams.h"

namespace tessivar {

// Standard output. On a terminal every message is shown as it is printed,
// also one that leaves its line open; redirected, output is buffered and
// goes out as bytes. A Windows console is written in UTF-16, so that a path
// shows as typed, and a name as its bytes read in the console's code page.
// On a terminal or a console a name's control bytes (0x00 to 0x1F and 0x7F)
// show as \xNN; redirected, its bytes go out as they are.
// Standard error works the same way, for the tools that use it.
class StandardOutput final : public TextSink {
 public:
  enum class Stream { kOutput, kError };
  explicit StandardOutput(Stream stream = Stream::kOutput);
  void write(std::string_view text, TextKind kind) override;
  bool showsColours() const override { return platform::showsColours(stream_); }

 private:
  std::FILE* file_;
  platform::StandardStream stream_;
  bool interactive_;
  bool console_;  // a Windows console, written in UTF-16
};

}  // namespace tessivar
