// tessivar's exit codes, the tool's contract with the scripts that run it.
#pragma once

#include "core/fault.h"

namespace tessivar {

enum class ExitCode : int {
  kSuccess = 0,
  kUsage = 1,          // fewer than three arguments
  kCannotRead = 2,     // an input cannot be opened or read
  kWrongFormat = 3,    // an input is empty or lacks the format byte
  kBroken = 4,         // an input breaks the format, or memory runs out
  kCannotWrite = 5,    // the output cannot be created or written
};

ExitCode exitCodeOf(const Fault& fault);

}  // namespace tessivar
