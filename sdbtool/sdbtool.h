// sdbtool: see inside a database, find what is wrong with it, compare two,
// merge a whole load order.
#pragma once

#include <string>
#include <vector>

#include "core/env.h"
#include "core/fault.h"
#include "cli/keyboard.h"
#include "core/text_sink.h"

namespace tessivar::sdbtool {

// Runs sdbtool on its arguments (without the program name); gives back the
// exit code.
int run(const std::vector<std::string>& args, Env& env, TextSink& out, TextSink& err);

// Whether the arguments ask for anything: a command, help or the version.
// Files dropped on the program in Explorer do not.
bool asksForSomething(const std::vector<std::string>& args);

// Started from Explorer, in a console of its own, with arguments that ask
// for nothing: the help and that sdbtool is a console tool, then a wait
// for a key, so that the window does not close before it is read. Files
// dropped on it are refused (exit 2); a double-click is not.
int runInOwnConsole(const std::vector<std::string>& args, TextSink& out, Keyboard& keys);

// Prints a fault that ended the run outside any command (no memory) on err,
// and gives back its exit code.
int reportFailure(TextSink& err, const Fault& fault);

// The exit code of a run that a fault ended: 2 when a file could not be
// had at all, 1 for a finding about its bytes.
int exitCodeOf(const Fault& fault);

}  // namespace tessivar::sdbtool
