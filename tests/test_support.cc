/*
 * Gives tests one shared StringTable, runs the whole tool or single passes against it, and reads a
 * database back as plain strings. runInMemory and every PassRunner use that same table, and each
 * PassRunner clears it when built, so a new runner wipes whatever earlier runs left. PassRunner's
 * passes go through the transcript, which prints a fault before its exit code is returned.
 */
#include "tests/test_support.h"

#include <cctype>

#include "core/database_reader.h"
#include "core/passes.h"
#include "tessivar/driver.h"

namespace tessivar::testing {

// A function-local static, built on first use, so every caller gets the same table.
StringTable& sharedTable() {
  static StringTable table;
  return table;
}

std::vector<int32_t> presentBlocks(const StringTable& table) {
  std::vector<int32_t> present;
  for (int32_t block = 0; block < kBlockCount; ++block)
    if (table.isPresent(block)) present.push_back(block);
  return present;
}

RunResult runInMemory(Env& env, const std::vector<std::string>& args) {
  StringSink sink;
  const int code = runTool(args, env, sink, sharedTable());
  return {code, sink.text()};
}

// run_ is built from transcript_, which is built from out_, so their declaration order in the
// header must stay as it is.
PassRunner::PassRunner(bool infoMode) : out_(sink_, infoMode), transcript_(out_), run_{env, sharedTable(), transcript_} {
  sharedTable().clear();
}

int PassRunner::outcome(const std::optional<Fault>& fault) {
  // No fault gives exit code 0.
  if (!fault) return 0;
  transcript_.failed(*fault);
  return static_cast<int>(exitCodeOf(*fault));
}

int PassRunner::loadForeground(const std::string& path) { return outcome(transcript_.loadForeground(run_, path)); }
int PassRunner::mergeBackground(const std::string& path) { return outcome(transcript_.mergeBackground(run_, path)); }
int PassRunner::writeOutput(const std::string& path) { return outcome(transcript_.writeOutput(run_, path)); }

DatabaseRead readWhole(Env& env, const std::string& path) {
  struct Collect final : DatabaseVisitor {
    void blockHeader(int32_t block, int32_t, int64_t) override { read.headers.push_back(block); }
    bool body(const StringRecord& s) override {
      const std::string bytes(reinterpret_cast<const char*>(s.bytes), static_cast<std::size_t>(s.layout.length));
      // The payload starts after the size field, whose position differs between short and long
      // form.
      const std::size_t payload = s.layout.shortForm ? kShortPayloadPos : kLongPayloadPos;
      read.strings.push_back(StringRead{s.block, std::string(s.name), bytes, bytes.substr(payload)});
      return true;
    }
    DatabaseRead read;
  } collect;
  // Any fault fails the test, yet whatever was read before it is still returned.
  EXPECT_FALSE(readDatabase(env, path, collect)) << path;
  return collect.read;
}

std::string testName(std::string_view description) {
  std::string name;
  // Cast to unsigned char so bytes above 0x7F are valid input to isalnum.
  for (char c : description) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

}  // namespace tessivar::testing
