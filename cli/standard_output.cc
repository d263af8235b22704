#include "cli/standard_output.h"

#include <cstdio>
#include <string>

#include "core/messages.h"

namespace tessivar {

StandardOutput::StandardOutput(Stream stream)
    : file_(stream == Stream::kError ? stderr : stdout),
      stream_(stream == Stream::kError ? platform::StandardStream::kError : platform::StandardStream::kOutput),
      interactive_(platform::isTerminal(stream_)),
      console_(platform::isConsole(stream_)) {}

void StandardOutput::write(std::string_view text, TextKind kind) {
  // On a terminal a name's control bytes show as \xNN: an escape sequence
  // in a crafted name would otherwise recolour it or worse. Redirected,
  // names keep their raw bytes, which scripts may rely on.
  std::string shown;
  if (kind == TextKind::kName && interactive_) {
    shown = withControlsEscaped(text);
    text = shown;
  }
  if (console_) {
    platform::writeConsole(stream_, text, kind == TextKind::kName);
    return;
  }
  // A text stream: on Windows each \n goes out as \r\n.
  std::fwrite(text.data(), 1, text.size(), file_);
  if (interactive_) std::fflush(file_);
}

}  // namespace tessivar
