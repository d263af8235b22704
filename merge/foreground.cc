/*
 * Loads the foreground database into the table through readDatabase, keeping every string. head
 * refuses a string once its block has no empty slot, before the rest of its bytes are read, and
 * the reader reports too many strings.
 */
#include "merge/database_reader.h"
#include "merge/passes.h"

namespace tessivar {

namespace {

class ForegroundLoader final : public StringHandler {
 public:
  explicit ForegroundLoader(Run& run) : run_(run) {}

  // Every header met is marked, so a block with no strings is still written out.
  void blockHeader(int32_t block) override { run_.table.blockMarks[block] = 1; }

  bool head(const StringRecord& string) override {
    if (run_.table.firstEmptySlot(string.block) == kSlotsPerBlock) return false;
    run_.out.progress("OK Size=%d [%d]\n", {string.layout.size, string.index});
    return true;
  }

  // A Block_ID met again adds its strings after those the block holds.
  bool body(const StringRecord& string) override {
    run_.table.append(string.block, string.bytes, string.layout.length, string.name);
    return true;
  }

 private:
  Run& run_;
};

}  // namespace

int32_t loadForeground(Run& run, const std::string& path) {
  ForegroundLoader loader(run);
  return readDatabase(run, path, loader);
}

}  // namespace tessivar
