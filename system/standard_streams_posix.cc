#include <unistd.h>

#include "system/standard_streams.h"

namespace tessivar::platform {

bool isTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kError ? STDERR_FILENO : STDOUT_FILENO) != 0;
}

bool isConsole(StandardStream) { return false; }

bool writeConsole(StandardStream, std::string_view, bool) { return false; }

}  // namespace tessivar::platform
