#include "tessivar/own_console_run.h"

#include "core/fault.h"
#include "tessivar/driver.h"

namespace tessivar {

namespace {

void say(TextSink& sink, const std::string& text) { sink.write(text, TextKind::kText); }

int32_t closing(TextSink& sink, Keyboard& keys, int32_t code) {
  say(sink, std::string("\n") + kPressAnyKey + "\n");
  keys.readKey();
  return code;
}

// Fewer than three files dropped: what the tool needs, then its usage.
int32_t tooFewFiles(const std::vector<std::string>& args, Env& env, TextSink& sink, StringTable& table,
                    Keyboard& keys) {
  say(sink,
      "Tessivar needs three files dropped on it together: the background database,\n"
      "the foreground database, and the output it makes or replaces. Explorer\n"
      "passes the file under the cursor first, then the others as the folder\n"
      "lists them. From a command prompt, type:\n"
      "  tessivar BACKGROUND FOREGROUND OUTPUT\n"
      "\n");
  return closing(sink, keys, runTool(args, env, sink, table));
}

// Why no output can be written at the path, or nothing where one can. The
// output made to find out is dropped at once, which leaves the path as it
// was: a file held open on it would keep the run from replacing it.
std::string outputRefusal(Env& env, const std::string& path) {
  std::unique_ptr<OutputFile> probe;
  const Status created = env.createOutput(path, probe);
  if (created.ok()) return {};
  return created.reason().empty() ? "the system gave no reason" : created.reason();
}

// Whether a file stands at the path; it is closed again at once.
bool canBeRead(Env& env, const std::string& path) {
  std::unique_ptr<ByteSource> input;
  return env.openInput(path, input).ok();
}

}  // namespace

int32_t runInOwnConsole(const std::vector<std::string>& args, Env& env, TextSink& sink, StringTable& table,
                        Keyboard& keys) {
  if (args.empty()) return closing(sink, keys, runTool(args, env, sink, table));
  if (args.size() < 3) return tooFewFiles(args, env, sink, table, keys);

  // A fourth argument -info (a shortcut can give it) is the switch; any
  // other files past the third are left out.
  const bool info = args.size() == 4 && isInfoSwitch(args[3]);
  const std::vector<std::string> used(args.begin(), args.begin() + (info ? 4 : 3));
  const std::string back = trimPath(args[0]), fore = trimPath(args[1]), output = trimPath(args[2]);

  // Whether the output can be written at all, before anything is asked: an
  // output made and dropped leaves the path as it was.
  const std::string refusal = outputRefusal(env, output);
  const bool exists = refusal.empty() && canBeRead(env, output);

  if (used.size() < args.size()) {
    say(sink, "Tessivar merges two databases into a third, and " + std::to_string(args.size()) +
                  " files were dropped.\nOnly the first three are used, in the order Explorer passed them:\n");
  } else {
    say(sink, "Tessivar merges the background database under the foreground one:\n");
  }
  say(sink, "  Background: " + back + "\n  Foreground: " + fore + "\n  Output:     " + output +
                (!refusal.empty() ? "\n" : exists ? " (it exists and will be replaced)\n" : " (a new file)\n"));
  for (std::size_t i = used.size(); i < args.size(); ++i) say(sink, "  Left out:   " + trimPath(args[i]) + "\n");
  if (!refusal.empty()) {
    say(sink, "\nThe output cannot be written: " + refusal + ".\nNothing was written.\n");
    return closing(sink, keys, static_cast<int32_t>(ExitCode::kCannotWrite));
  }

  if (exists || used.size() < args.size()) {
    say(sink, exists ? "Press Y to replace the output, any other key to stop. "
                     : "Press Y to merge them, any other key to stop. ");
    const int key = keys.readKey();
    say(sink, "\n");
    if (key != 'y' && key != 'Y') {
      say(sink, "Nothing was written.\n");
      return closing(sink, keys, static_cast<int32_t>(ExitCode::kCannotWrite));
    }
  }
  say(sink, "\n");
  return closing(sink, keys, runTool(used, env, sink, table));
}

}  // namespace tessivar
