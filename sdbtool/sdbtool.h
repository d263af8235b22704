// sdbtool: see inside a database, find what is wrong with it, compare two,
// merge a whole load order.
#pragma once

#include <string>
#include <vector>

#include "core/text_sink.h"
#include "core/env.h"

namespace tessivar::sdbtool {

// Runs sdbtool on its arguments (without the program name); gives back the
// exit code.
int run(const std::vector<std::string>& args, Env& env, TextSink& out, TextSink& err);

}  // namespace tessivar::sdbtool
