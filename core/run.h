// What the three passes of one run share.
#pragma once

#include "core/env.h"
#include "core/progress.h"
#include "core/string_table.h"
#include "core/table_loaders.h"

namespace tessivar {

struct Run {
  Env& env;
  StringTable& table;
  Progress& progress;             // writing the output
  PassWatcher* watcher = nullptr;  // reading each input: none, or who shows it
};

}  // namespace tessivar
