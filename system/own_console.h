// A program started from Explorer, by a double-click or by files dropped on
// it, gets a console window of its own that closes the moment it ends.
#pragma once

namespace tessivar::platform {

// Whether this process sits in a console the way Explorer starts a console
// program: alone in that console, the console has a visible window, and
// standard input and standard output are that console (not a file, a pipe
// or NUL). A program started by another one in a new or hidden console, or
// with its output redirected, does not; nor does one started from a
// console, a batch file or a script. Never so on POSIX systems.
bool inConsoleOfItsOwn();

// Waits for a key press that carries a character and gives that character:
// Shift, Ctrl, Alt or Caps Lock pressed alone are passed over. -1 when
// there is no console to read.
int readConsoleCharacter();

}  // namespace tessivar::platform
