/*
 * Fills a message pattern from typed arguments and sends it to the sink in runs of one kind,
 * remembering whether the last character sent left a line open so fail can close it first.
 */
#include "tessivar/console.h"

#include <string>

namespace tessivar {

void Console::say(std::string_view pattern, std::initializer_list<Arg> args) {
  // The message goes out in pieces of one kind: text, then a name, ...
  std::string text;
  text.reserve(pattern.size() + 32);
  char last = lineOpen_ ? ' ' : '\n';  // an empty message changes nothing
  auto flush = [&] {
    if (text.empty()) return;
    last = text.back();
    sink_.write(text, TextKind::kText);
    text.clear();
  };
  const Arg* next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && next != args.end() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
      if (!next->isText) {
        text.append(std::to_string(next->number));
      } else if (next->kind == TextKind::kText) {
        text.append(next->text);
      } else if (!next->text.empty()) {
        flush();
        last = next->text.back();
        sink_.write(next->text, next->kind);
      }
      ++next;
      ++i;
    } else {
      text.push_back(c);
    }
  }
  flush();
  lineOpen_ = last != '\n';
}

void Console::fail(std::string_view pattern, std::initializer_list<Arg> args) {
  if (lineOpen_) say("error!\n");
  say(pattern, args);
}

}  // namespace tessivar
