#include <windows.h>

#include "system/own_console.h"

namespace tessivar::platform {

namespace {

bool isConsole(DWORD stream) {
  const HANDLE handle = ::GetStdHandle(stream);
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool inConsoleOfItsOwn() {
  DWORD processes[2];
  if (::GetConsoleProcessList(processes, 2) != 1) return false;
  // A console made with CREATE_NO_WINDOW has no window; one whose process
  // runs under a terminal elsewhere has one that is never shown.
  const HWND window = ::GetConsoleWindow();
  if (window == nullptr || !::IsWindowVisible(window)) return false;
  return isConsole(STD_INPUT_HANDLE) && isConsole(STD_OUTPUT_HANDLE);
}

int readConsoleCharacter() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) return -1;
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &read)) return -1;
    if (read != 1 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    // A modifier alone, or a dead key, carries no character.
    if (key.bKeyDown && key.uChar.UnicodeChar != 0) return key.uChar.UnicodeChar;
  }
}

}  // namespace tessivar::platform
