// Where a command-line tool's text goes: standard output, or a string in
// the tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tessivar {

// What a piece of a message is. Messages and paths are UTF-8; a database's
// string name is bytes of the game's own encoding, shown as they are.
enum class TextKind { kText, kName };

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text, TextKind kind) = 0;
};

// Standard output. On a terminal every message is shown as it is printed,
// also one that leaves its line open; redirected, output is buffered and
// goes out as bytes. A Windows console is written in UTF-16, so that a path
// shows as typed, and a name as its bytes read in the console's code page.
// Standard error works the same way, for the tools that use it.
class StandardOutput final : public TextSink {
 public:
  enum class Stream { kOutput, kError };
  explicit StandardOutput(Stream stream = Stream::kOutput);
  void write(std::string_view text, TextKind kind) override;

 private:
  std::FILE* file_;
  bool interactive_;
  [[maybe_unused]] bool windowsConsole_ = false;  // Windows only
  [[maybe_unused]] bool error_;
};

class StringSink final : public TextSink {
 public:
  void write(std::string_view text, TextKind) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tessivar
