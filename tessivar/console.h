// tessivar's one output channel: every message, progress or error, goes
// through here to a sink, standard output in the tool. Messages are fixed patterns with %s and %d
// filled from typed arguments, so a path or a string name is only ever data.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/text_sink.h"

namespace tessivar {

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
