// A run started from Explorer: by a double-click, or with files dropped on
// the exe, in a console that closes the moment the run ends. It shows what
// it will do, asks before it replaces a file, and waits for a key before
// the window closes. Explorer passes dropped files in an order of its own,
// so the roles are shown before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/keyboard.h"
#include "core/env.h"
#include "core/string_table.h"
#include "core/text_sink.h"

namespace tessivar {

int32_t runInOwnConsole(const std::vector<std::string>& args, Env& env, TextSink& sink, StringTable& table,
                        Keyboard& keys);

}  // namespace tessivar
