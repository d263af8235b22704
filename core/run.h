// What the three passes of one run share.
#pragma once

#include "core/env.h"
#include "core/progress.h"
#include "core/string_table.h"

namespace tessivar {

struct Run {
  Env& env;
  StringTable& table;
  Progress& progress;
};

}  // namespace tessivar
