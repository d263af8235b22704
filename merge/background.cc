/*
 * Merges a background database into the table the foreground pass filled. readDatabase feeds each
 * string to a BackgroundMerger, which appends it only if its name is not empty and not yet held in
 * its block. Strings the merger added earlier are in the table too, so a later repeat in the
 * background loses as well.
 */
#include "merge/database_reader.h"
#include "merge/passes.h"

namespace tessivar {

namespace {

class BackgroundMerger final : public StringHandler {
 public:
  explicit BackgroundMerger(Run& run) : run_(run) {}

  bool head(const StringRecord& string) override {
    run_.out.progress("OK Size=%d [%d] ", {string.layout.size, string.index});
    return true;
  }

  // Foreground strings, and background strings met earlier, win; a string
  // without a name is never added.
  bool body(const StringRecord& string) override {
    StringTable& table = run_.table;
    if (string.name.bytes.empty() || table.containsName(string.block, string.name)) {
      run_.out.progress("[skipped(\"%s\")]\n", {Console::Name{string.name.bytes}});
      return true;
    }
    // The skip test comes first, so a duplicate in a full block is still passed over; only a
    // string that would be added fails here, and readDatabase reports that as too many strings.
    if (table.firstEmptySlot(string.block) == kSlotsPerBlock) return false;
    // The writer emits only blocks marked above 0, so a block that first gains strings here must
    // be marked.
    table.blockMarks[string.block] = 1;
    run_.out.progress("[added(\"%s\")]\n", {Console::Name{string.name.bytes}});
    table.append(string.block, string.bytes, string.layout.length, string.name);
    return true;
  }

 private:
  Run& run_;
};

}  // namespace

int32_t mergeBackground(Run& run, const std::string& path) {
  BackgroundMerger merger(run);
  return readDatabase(run, path, merger);
}

}  // namespace tessivar
