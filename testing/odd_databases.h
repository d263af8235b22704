// Random databases with everything a merge accepts and a writer never
// writes, for tests that must hold for every file a merge reads.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/database_check.h"
#include "core/format.h"
#include "testing/database_builder.h"
#include "testing/memory_env.h"

namespace tessivar::testing {

// Size fields of the other parity or that stop inside their last item, a
// Block_ID met again, empty blocks, empty names, repeated names, bytes of
// every value in names and payloads, strings of both forms, bytes after
// the end. Most files made are accepted by a merge.
class OddDatabases {
 public:
  explicit OddDatabases(uint32_t seed) : rng_(seed) {}

  std::string make() {
    names_.clear();
    std::string blocks;
    int64_t lastBlock = 0;
    for (int b = pick(0, 4); b > 0; --b) {
      std::string strings;
      int64_t last = 0;
      for (int s = pick(0, 5); s > 0; --s) {
        std::string string = oddString();
        last = static_cast<int64_t>(string.size());
        strings += string;
      }
      const int64_t total = static_cast<int64_t>(strings.size());
      blocks += static_cast<char>(pick(0, 9));
      blocks += field(total, last, total > 0);
      blocks += strings;
      lastBlock = kBlockHeaderSize + total;
    }
    const int64_t total = static_cast<int64_t>(blocks.size());
    std::string file = "\x01" + field(total, lastBlock, total > 0) + blocks + endInformation();
    if (pick(0, 3) == 0) file += bytesOf(pick(1, 40));
    return file;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  std::string bytesOf(int n, int low = 0) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>(pick(low, 255));
    return out;
  }
  // A long-form field that reads a run of items totalling `total` bytes,
  // the last `last` long, as the reader counts it down.
  std::string field(int64_t total, int64_t last, bool any) {
    int64_t size = total;
    if (any && pick(0, 3) == 0) size = total - last + pick(1, static_cast<int>(last));  // stops inside the last
    uint32_t value = static_cast<uint32_t>(2 * size + (pick(0, 3) == 0 ? 0 : 1));
    if (!any && pick(0, 3) == 0) value = 0x80000000u | static_cast<uint32_t>(pick(0, 255));  // negative: 0
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  }
  std::string oddString() {
    const int choice = pick(0, 9);
    std::string name = choice == 0 ? std::string() : bytesOf(pick(1, choice < 3 ? 30 : 8), 1);
    if (choice == 1 && !names_.empty()) name = names_[static_cast<std::size_t>(pick(0, static_cast<int>(names_.size()) - 1))];
    names_.push_back(name);
    std::string lead = bytesOf(2);
    if (name.empty()) lead[0] = 0;  // read back in the short form
    const int restSize = pick(0, 3) == 0 ? pick(100, 400) : pick(0, 20);
    std::string payload = lead + name + '\0' + bytesOf(restSize);
    const int64_t n = static_cast<int64_t>(payload.size());
    if (n + 5 > kSlotSize) payload.resize(kSlotSize - 5);
    const int64_t size = static_cast<int64_t>(payload.size());
    std::string string = "\x01";
    if (size <= 127) {
      string += static_cast<char>(2 * size + (pick(0, 4) == 0 ? 1 : 0));
    } else {
      const uint32_t value = static_cast<uint32_t>(2 * size + (pick(0, 4) == 0 ? 0 : 1));
      for (int i = 0; i < 4; ++i) string += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return string + payload;
  }
  std::mt19937 rng_;
  std::vector<std::string> names_;  // made so far: some come again
};

// Calls `use` with each of `count` odd databases of the seed that a merge
// accepts as its foreground, in a MemoryEnv as "db", with its number; gives
// back how many there were.
template <typename Use>
int forAcceptedOddDatabases(uint32_t seed, int count, Use use) {
  OddDatabases odd(seed);
  int accepted = 0;
  for (int i = 0; i < count; ++i) {
    MemoryEnv env;
    env.files["db"] = odd.make();
    if (checkDatabase(env, "db").fault) continue;
    use(env, i);
    ++accepted;
  }
  return accepted;
}

}  // namespace tessivar::testing
