// Runs the whole tool, all three passes, on a pair of databases made from
// the fuzzer's input: two bytes of foreground length (little-endian; bit 15
// switches info mode on), then the foreground, then the background.
//
// Beside the sanitizers it checks that every run ends with an exit code
// from 0 to 5 and the message of that code, that sdbtool's merge of the
// same two files agrees with it byte for byte, and that every database the
// tool writes loads again and comes back byte for byte when merged with an
// empty background.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/database_writer.h"
#include "core/load_order.h"
#include "tessivar/driver.h"
#include "tessivar/exit_codes.h"
#include "testing/memory_env.h"

using namespace tessivar;

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "fault: %s\n", what);
  std::abort();
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void checkMessage(int code, bool infoMode, const std::string& out) {
  switch (code) {
    case 0:
      if (!endsWith(out, "Done. :)\n") || (!infoMode && out != "Done. :)\n")) fault("success message");
      return;
    case 2:
      if (!endsWith(out, "Exit code: 002")) fault("code 2 message");
      return;
    case 3:
      if (!endsWith(out, "Exit code: 003")) fault("code 3 message");
      return;
    case 4:
      if (!endsWith(out, "Exit code: 004") && !endsWith(out, "Exit code: 004\n") &&
          !endsWith(out, "Error in inside calculation!\n"))
        fault("code 4 message");
      return;
    case 5:
      if (!endsWith(out, "Exit code: 005\n")) fault("code 5 message");
      return;
    default:
      fault("exit code out of range");
  }
}

StringTable& table() {
  static StringTable t;
  return t;
}

int run(MemoryEnv& env, bool infoMode, std::string& out) {
  StringSink sink;
  int code = runTool({"B", "F", "O", infoMode ? "-info" : "-"}, env, sink, table());
  out = sink.text();
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned word = data[0] | (data[1] << 8);
  const bool infoMode = (word & 0x8000u) != 0;
  const std::size_t foreSize = std::min<std::size_t>(word & 0x7FFFu, size - 2);
  const char* bytes = reinterpret_cast<const char*>(data + 2);

  MemoryEnv env;
  env.files["F"] = std::string(bytes, foreSize);
  env.files["B"] = std::string(bytes + foreSize, size - 2 - foreSize);
  std::string out;
  int code = run(env, infoMode, out);
  checkMessage(code, infoMode, out);

  // The merge of a load order (sdbtool's, the page's) of the two is the
  // same merge: the same outcome, the same bytes.
  static LoadOrderMerge loadOrder;
  std::optional<MergeFailure> failure = loadOrder.run(env, {"B", "F"});
  if (failure.has_value() != (code != 0)) fault("load order merge and tessivar disagree on success");
  if (code != 0) {
    if (env.files.count("O") != 0) fault("output written by a failed run");
    if (static_cast<int>(exitCodeOf(failure->fault)) != code) fault("load order merge fails another way");
    return 0;
  }
  if (writeDatabaseFile(env, loadOrder.table(), "M")) fault("load order merge not written");
  if (env.files.at("M") != env.files.at("O")) fault("load order merge wrote other bytes than tessivar");

  // The output is a database the tool reads and writes back unchanged.
  const std::string written = env.files.at("O");
  MemoryEnv again;
  again.files["F"] = written;
  again.files["B"] = std::string("\x01\x01\x00\x00\x00\x00\x00\x02\x0C\x02\x08\x01\x00\x00\x00", 15);
  std::string out2;
  if (run(again, false, out2) != 0) fault("output does not load again");
  if (again.files.at("O") != written) fault("output is not a fixed point");
  return 0;
}
