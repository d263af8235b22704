// What the tests of the tool share: runs of the whole tool in memory, single
// passes against a cleared table, and names for parameterized cases.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/run.h"
#include "core/text_sink.h"
#include "tessivar/console.h"
#include "tessivar/exit_codes.h"
#include "tessivar/transcript.h"
#include "testing/faulty_env.h"

namespace tessivar::testing {

// The table every in-memory run of a test program shares, as the tool has one.
StringTable& sharedTable();

// The Block_IDs of the blocks the table holds present, ascending.
std::vector<int32_t> presentBlocks(const StringTable& table);

// A run of the whole tool on its arguments (without the program name), with
// its files in `env` and its output in `out`.
struct RunResult {
  int code;
  std::string out;
};
RunResult runInMemory(Env& env, const std::vector<std::string>& args);

// One pass run on its own against a cleared table, for tests that look at
// the table as a pass leaves it.
class PassRunner {
 public:
  explicit PassRunner(bool infoMode = false);

  FaultyEnv env;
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

// A database as the reader reads it: the Block_ID of each block header and
// each string whole, in file order. A fault of the file fails the test.
struct StringRead {
  int32_t block;
  std::string name;
  std::string bytes;    // from the string ID on
  std::string payload;  // after the size field
};
struct DatabaseRead {
  std::vector<int32_t> headers;
  std::vector<StringRead> strings;
};
DatabaseRead readWhole(Env& env, const std::string& path);

// A test name made of a description: "bad string ID" gives bad_string_ID.
std::string testName(std::string_view description);

// Names each case of a parameterized test after its `what`.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return testName(info.param.what);
}

}  // namespace tessivar::testing
