// Where text goes: standard output in the tools, a string in the tests and
// the page.
#pragma once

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
  // Whether the text may mark things in a terminal's colours.
  virtual bool showsColours() const { return false; }
};

class StringSink final : public TextSink {
 public:
  void write(std::string_view text, TextKind) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tessivar
