// A program started from Explorer, by a double-click or by files dropped on
// it, gets a console of its own that closes the moment it ends.
#pragma once

namespace tessivar::platform {

// Whether this process is the only one on its console: started from
// Explorer, not from a console, a batch file or a script. Never so on POSIX
// systems.
bool hasOwnConsole();

// Waits for a key on the console and gives it (0 for one without a
// character); -1 when there is no console to read.
int readConsoleKey();

}  // namespace tessivar::platform
