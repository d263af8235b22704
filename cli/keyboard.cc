/*
 * Reads keys through the platform's console call and holds the closing prompt.
 */
#include "cli/keyboard.h"

#include "system/own_console.h"

namespace tessivar {

const char kPressAnyKey[] = "Press any key to close";

int ConsoleKeyboard::readKey() { return platform::readConsoleCharacter(); }

}  // namespace tessivar
