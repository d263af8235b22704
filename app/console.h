// The tool's one output channel: every message, progress or error, goes
// through here to standard output. Messages are fixed patterns with %s and %d
// filled from typed arguments, so a path or a string name is only ever data.
#pragma once

#include <cstdint>
#include <initializer_list>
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
class StandardOutput final : public TextSink {
 public:
  StandardOutput();
  void write(std::string_view text, TextKind kind) override;

 private:
  bool interactive_;
  bool windowsConsole_ = false;
};

class StringSink final : public TextSink {
 public:
  void write(std::string_view text, TextKind) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class Console {
 public:
  // One argument of a message: %d takes a number, %s a text.
  // A string name, as opposed to a path or other text.
  struct Name {
    std::string_view bytes;
  };
  struct Arg {
    Arg(int32_t number) : number(number), isText(false) {}  // NOLINT: implicit by design
    Arg(std::string_view text) : text(text), isText(true) {}  // NOLINT
    Arg(const std::string& text) : text(text), isText(true) {}  // NOLINT
    Arg(Name name) : text(name.bytes), isText(true), kind(TextKind::kName) {}  // NOLINT
    int32_t number = 0;
    std::string_view text;
    bool isText;
    TextKind kind = TextKind::kText;
  };

  Console(TextSink& sink, bool infoMode) : sink_(sink), infoMode_(infoMode) {}

  bool infoMode() const { return infoMode_; }

  // Prints a message, always.
  void say(std::string_view pattern, std::initializer_list<Arg> args = {});
  // Prints a progress message, in info mode only.
  void progress(std::string_view pattern, std::initializer_list<Arg> args = {}) {
    if (infoMode_) say(pattern, args);
  }
  // Prints a failure message, first closing an open progress line with
  // "error!\n".
  void fail(std::string_view pattern, std::initializer_list<Arg> args = {});

 private:
  TextSink& sink_;
  bool infoMode_;
  bool lineOpen_ = false;
};

}  // namespace tessivar
