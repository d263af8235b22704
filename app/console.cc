/*
 * Console::say fills a pattern's %s and %d from its arguments in order and passes the text to the
 * sink. It also records whether the text left its line open, so that fail can first close an open
 * progress line.
 */
#include "app/console.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace tessivar {

StandardOutput::StandardOutput() : interactive_(isatty(fileno(stdout)) != 0) {}

void StandardOutput::write(std::string_view text) {
  // stdout is a text stream: on Windows each \n goes out as \r\n.
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (interactive_) std::fflush(stdout);
}

void Console::say(std::string_view pattern, std::initializer_list<Arg> args) {
  std::string text;
  text.reserve(pattern.size() + 32);
  const Arg* next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A % that has no argument left, or that is not followed by s or d, is copied as it is: "%d%%"
    // with 5 gives "5%%".
    if (c == '%' && i + 1 < pattern.size() && next != args.end() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
      if (next->isText)
        text.append(next->text);
      else
        text.append(std::to_string(next->number));
      ++next;
      ++i;
    } else {
      text.push_back(c);
    }
  }
  // An empty message leaves the line state as it was.
  if (!text.empty()) lineOpen_ = text.back() != '\n';
  sink_.write(text);
}

void Console::fail(std::string_view pattern, std::initializer_list<Arg> args) {
  if (lineOpen_) say("error!\n");
  say(pattern, args);
}

}  // namespace tessivar
