// The machine's file system as an Env.
#pragma once

#include "core/env.h"

namespace tessivar {

// Outputs are written beside their target and put in its place only when
// complete and on disk.
Env& fileSystemEnv();

}  // namespace tessivar
