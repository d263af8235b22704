// The tool's one output channel: every message, progress or error, goes
// through here to standard output. Messages are fixed patterns with %s and %d
// filled from typed arguments, so a path or a string name is only ever data.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessivar {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
};

// Standard output. On a terminal every message is shown as it is printed,
// also one that leaves its line open; redirected, output is buffered.
class StandardOutput final : public TextSink {
 public:
  StandardOutput();
  void write(std::string_view text) override;

 private:
  bool interactive_;
};

class StringSink final : public TextSink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class Console {
 public:
  // One argument of a message: %d takes a number, %s a text.
  struct Arg {
    Arg(int32_t number) : number(number), isText(false) {}  // NOLINT: implicit by design
    Arg(std::string_view text) : text(text), isText(true) {}  // NOLINT
    Arg(const std::string& text) : text(text), isText(true) {}  // NOLINT
    int32_t number = 0;
    std::string_view text;
    bool isText;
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
