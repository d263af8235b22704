// Runs the tool in memory: files live in a MemoryEnv, output in a string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/env.h"
#include "core/run.h"
#include "tessivar/driver.h"
#include "tessivar/transcript.h"
#include "testing/memory_env.h"

namespace tessivar::testing {

struct RunResult {
  int code;
  std::string out;
};

// argv[0] is supplied; args are the tool's arguments.
RunResult runInMemory(MemoryEnv& env, const std::vector<std::string>& args);

// The table every in-memory run of a test program shares, as the tool has one.
StringTable& sharedTable();

}  // namespace tessivar::testing

namespace tessivar::testing {

// One pass run on its own against a cleared table, for tests that look at
// the table as a pass leaves it.
class PassRunner {
 public:
  explicit PassRunner(bool infoMode = false)
      : out_(sink_, infoMode), transcript_(out_), run_{env, sharedTable(), transcript_} {
    sharedTable().clearStringTable();
  }
  MemoryEnv env;
  Run& run() { return run_; }
  const StringTable& table() const { return sharedTable(); }
  std::string output() const { return sink_.text(); }

  // Each pass as the tool runs it: its fault printed, its exit code given.
  int loadForeground(const std::string& path);
  int mergeBackground(const std::string& path);
  int writeOutput(const std::string& path);

 private:
  int outcome(const std::optional<Fault>& fault);

  StringSink sink_;
  Console out_;
  Transcript transcript_;
  Run run_;
};

// The bytes of slot (block, index), as long as the string it holds.
std::string slotBytes(const StringTable& table, int32_t block, int32_t index);

}  // namespace tessivar::testing

namespace tessivar::testing {

// A test name made of a description: "bad string ID" gives bad_string_ID.
std::string testName(std::string_view description);

// Names each case of a parameterized test after its `what`.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return testName(info.param.what);
}

}  // namespace tessivar::testing
