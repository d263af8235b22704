/*
 * Tells whether this process alone is attached to its console, and waits for a key press on the
 * console's input; on other systems neither holds.
 */
#include "system/own_console.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessivar::platform {

#ifdef _WIN32

bool hasOwnConsole() {
  DWORD processes[2];
  // GetConsoleProcessList gives how many processes share the console; 1 means only this one.
  return ::GetConsoleProcessList(processes, 2) == 1;
}

int readConsoleKey() {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) return -1;
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &read)) return -1;
    // Events other than a key going down, such as key releases, are read and passed over.
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
      return record.Event.KeyEvent.uChar.UnicodeChar;
  }
}

#else

bool hasOwnConsole() { return false; }
int readConsoleKey() { return -1; }

#endif

}  // namespace tessivar::platform
