#include "tests/test_support.h"

#include "core/passes.h"

namespace tessivar::testing {

int PassRunner::outcome(const std::optional<Fault>& fault) {
  if (!fault) return 0;
  transcript_.failed(*fault);
  return static_cast<int>(fault->exitCode());
}

int PassRunner::loadForeground(const std::string& path) {
  transcript_.background = false;
  return outcome(tessivar::loadForeground(run_, path));
}

int PassRunner::mergeBackground(const std::string& path) {
  transcript_.background = true;
  return outcome(tessivar::mergeBackground(run_, path));
}

int PassRunner::writeOutput(const std::string& path) { return outcome(tessivar::writeOutput(run_, path)); }

StringTable& sharedTable() {
  static StringTable table;
  return table;
}

RunResult runInMemory(MemoryEnv& env, const std::vector<std::string>& args) {
  std::vector<const char*> argv{"tessivar"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  StringSink sink;
  int code = runTool(static_cast<int>(argv.size()), argv.data(), env, sink, sharedTable());
  return {code, sink.text()};
}

}  // namespace tessivar::testing

#include <cctype>

#include "core/coding.h"

namespace tessivar::testing {

std::string slotBytes(const StringTable& table, int32_t block, int32_t index) {
  return std::string(table.slotBytes(block, index));
}

}  // namespace tessivar::testing

namespace tessivar::testing {

std::string testName(std::string_view description) {
  std::string name;
  for (char c : description) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

}  // namespace tessivar::testing
