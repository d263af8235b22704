// What the three passes of one run share.
#pragma once

#include "app/console.h"
#include "db/env.h"
#include "db/string_table.h"

namespace tessivar {

struct Run {
  Env& env;
  Console& out;
  StringTable& table;
};

}  // namespace tessivar
