#include "tessivar/own_console_run.h"

#include "core/fault.h"
#include "tessivar/driver.h"

namespace tessivar {

namespace {

int32_t closing(TextSink& sink, Keyboard& keys, int32_t code) {
  sink.write(std::string("\n") + kPressAnyKey + "\n", TextKind::kText);
  keys.readKey();
  return code;
}

}  // namespace

int32_t runInOwnConsole(const std::vector<std::string>& args, Env& env, TextSink& sink, StringTable& table,
                        Keyboard& keys) {
  if (args.size() < 3) return closing(sink, keys, runTool(args, env, sink, table));
  const std::string back = trimPath(args[0]), fore = trimPath(args[1]), output = trimPath(args[2]);
  const bool exists = env.openInput(output) != nullptr;
  sink.write("Tessivar merges the background database under the foreground one into the output:\n"
             "  Background: " + back + "\n  Foreground: " + fore + "\n  Output:     " + output +
                 (exists ? " (it exists and will be replaced)" : " (a new file)") + "\n",
             TextKind::kText);
  if (exists) {
    sink.write("Replace " + output + "? Press Y to replace it, any other key to stop. ", TextKind::kText);
    const int key = keys.readKey();
    sink.write("\n", TextKind::kText);
    if (key != 'y' && key != 'Y') {
      sink.write("Nothing was written.\n", TextKind::kText);
      return closing(sink, keys, static_cast<int32_t>(ExitCode::kCannotWrite));
    }
  }
  sink.write("\n", TextKind::kText);
  return closing(sink, keys, runTool(args, env, sink, table));
}

}  // namespace tessivar
