// The system's advice for the string table's memory, where it has one.
#pragma once

namespace tessivar::platform {

// POSIX systems: the table's released pages go back to the system, and a
// large block's pages are mapped ahead (madvise). Called by prepareProcess;
// Windows and the page keep the default, no advice.
void installMemoryAdvice();

}  // namespace tessivar::platform
