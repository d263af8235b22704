/*
 * POSIX systems never have a console of their own.
 */
#include "system/own_console.h"

namespace tessivar::platform {

bool inConsoleOfItsOwn() { return false; }

int readConsoleCharacter() { return -1; }

}  // namespace tessivar::platform
