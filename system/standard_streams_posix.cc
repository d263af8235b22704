/*
 * Answers the stream questions on POSIX systems: a stream is a terminal when isatty says so,
 * colour also needs NO_COLOR unset or empty and TERM other than "dumb", and no stream is ever a
 * console.
 */
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "system/standard_streams.h"

namespace tessivar::platform {

bool isTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kError ? STDERR_FILENO : STDOUT_FILENO) != 0;
}

bool showsColours(StandardStream stream) {
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return isTerminal(stream) && (noColour == nullptr || *noColour == '\0') &&
         (term == nullptr || std::string_view(term) != "dumb");
}

bool isConsole(StandardStream) { return false; }

bool writeConsole(StandardStream, std::string_view, bool) { return false; }

}  // namespace tessivar::platform
