// What the tools need to know of their standard output and standard error,
// and the Windows console's own way of being written.
#pragma once

#include <string_view>

namespace tessivar::platform {

enum class StandardStream { kOutput, kError };

// Whether a person reads the stream as it comes: a terminal, or a console.
bool isTerminal(StandardStream stream);

// Whether text written to the stream may mark things in colour (ANSI
// escape sequences): a terminal, or a console that takes them, unless the
// NO_COLOR setting is given or the terminal is "dumb".
bool showsColours(StandardStream stream);

// Whether the stream is a Windows console, which shows text written to it
// in UTF-16 as typed, whatever its code page. Never so on POSIX systems.
bool isConsole(StandardStream stream);

// Writes to that console: UTF-8 text, or (inConsoleCodePage) bytes read in
// the console's code page, each \n as \r\n. false when it failed.
bool writeConsole(StandardStream stream, std::string_view text, bool inConsoleCodePage);

}  // namespace tessivar::platform
