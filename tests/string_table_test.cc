#include "core/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "core/coding.h"
#include "core/memory_advice.h"
#include "testing/database_builder.h"

namespace tessivar {
namespace {

using testing::collidingNames;
using testing::numbered;
using testing::Str;

void add(StringTable& table, int32_t block, const Str& s) {
  std::string bytes = s.encode();
  const uint8_t* string = reinterpret_cast<const uint8_t*>(bytes.data());
  table.append(block, string, static_cast<int32_t>(bytes.size()),
               table.hashedName(*nameInString(string, layoutOf(string))));
}

bool holds(const StringTable& table, int32_t block, std::string_view name) {
  return table.containsName(block, table.hashedName(name));
}

class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override { table.clear(); }
  static StringTable table;
};
StringTable StringTableTest::table;

TEST_F(StringTableTest, ClearedTableHoldsNothing) {
  add(table, 4, Str("fire"));
  table.markPresent(4);
  table.clear();
  for (int32_t b = 0; b < kBlockCount; ++b) {
    EXPECT_EQ(table.firstEmptySlot(b), 0);
    EXPECT_FALSE(holds(table, b, "fire"));
    EXPECT_FALSE(holds(table, b, ""));
    EXPECT_FALSE(table.isPresent(b));
  }
}

TEST_F(StringTableTest, AppendFillsSlotsInOrderByteForByte) {
  const Str first("a", "tail"), second("b", std::string(300, 'z'));
  add(table, 2, first);
  add(table, 2, second);
  add(table, 5, Str("c"));
  EXPECT_EQ(table.firstEmptySlot(2), 2);
  EXPECT_EQ(table.firstEmptySlot(5), 1);
  EXPECT_EQ(table.firstEmptySlot(3), 0);
  const std::string secondBytes = second.encode();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table.slot(2, 1)), secondBytes.size()), secondBytes);
}

TEST_F(StringTableTest, ContainsNameComparesWholeNamesExactly) {
  add(table, 1, Str("Fireball"));
  add(table, 1, Str("\x80\xFFzap"));
  add(table, 1, Str("long", std::string(200, 'q')));  // long form: name at byte 7
  add(table, 1, Str("", "nameless").lead(0x00, 0x02));
  struct Case {
    std::string name;
    bool found;
  };
  const Case cases[] = {
      {"Fireball", true}, {"Fire", false},      {"Fireballs", false}, {"fireball", false},
      {"\x80\xFFzap", true}, {"long", true},   {"", true},           {"nameless", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds(table, 1, c.name), c.found) << c.name;
  EXPECT_FALSE(holds(table, 2, "Fireball"));  // other blocks are not searched
}

TEST_F(StringTableTest, EmptyNameIsFoundOnlyWhenStored) {
  add(table, 0, Str("named"));
  EXPECT_FALSE(holds(table, 0, ""));
}

TEST(NameHasher, EmptyNameWithoutBytes) {
  const NameHasher hash(1);
  EXPECT_EQ(hash(std::string_view()), hash(""));
  EXPECT_NE(hash("a"), hash("b"));
}

// Each way of summing (the plain loop, SSE2, AVX2, forced whatever the
// processor would pick) gives NH's sum, under several keys, at every length
// up to past five vector runs, and where the key wraps around for names
// longer than any string holds.
TEST(NameHasher, SumIsNhOverEveryLengthInEveryWay) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 160; ++n) lengths.push_back(n);
  for (std::size_t n : {std::size_t{kSlotSize} - 40, std::size_t{kSlotSize}, NameHasher::kKeyWords * 4 - 1,
                        NameHasher::kKeyWords * 4 + 77})
    lengths.push_back(n);
  int ways = 0;
  for (NhRuns runs : {NhRuns::kPlain, NhRuns::kSse2, NhRuns::kAvx2, NhRuns::kBest}) {
    if (!hasNhRuns(runs)) continue;
    ++ways;
    setNhRuns(runs);
    for (uint64_t seed : {3u, 4u, 1234567u}) {
      const NameHasher hash(seed);
      auto plainNh = [&](const std::string& name) {
        std::string padded = name + std::string((8 - name.size() % 8) % 8, '\0');
        uint64_t sum = 0;
        for (std::size_t i = 0, k = 0; i < padded.size(); i += 8, k += 2) {
          if (k + 2 > NameHasher::kKeyWords) k = 0;
          uint32_t m0, m1;
          std::memcpy(&m0, padded.data() + i, 4);
          std::memcpy(&m1, padded.data() + i + 4, 4);
          sum += static_cast<uint64_t>(m0 + hash.keyWord(k)) * (m1 + hash.keyWord(k + 1));
        }
        return sum;
      };
      std::mt19937 random(static_cast<uint32_t>(seed));
      for (std::size_t length : lengths) {
        std::string name(length, '\0');
        for (char& c : name) c = static_cast<char>(random());
        ASSERT_EQ(hash.nhSum(name), plainNh(name)) << "way " << static_cast<int>(runs) << ", length " << length;
      }
    }
  }
  setNhRuns(NhRuns::kBest);
  EXPECT_GE(ways, 2);
}

// A name is found by its exact bytes only, at every length around the word
// and vector widths, whichever byte of it differs: the eight-bytes-at-a-time
// comparison and the end of a name found a word at a time agree with a
// plain look.
TEST_F(StringTableTest, AnyOneByteOtherMakesAnotherNameAtEveryLength) {
  for (std::size_t length = 1; length <= 40; ++length) {
    StringTable fresh(NameHasher(9));
    std::string name(length, 'n');
    for (std::size_t i = 0; i < length; ++i) name[i] = static_cast<char>('a' + i % 26);
    add(fresh, 0, Str(name, "payload"));
    ASSERT_TRUE(holds(fresh, 0, name)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = name;
      other[at] = static_cast<char>(other[at] ^ 0x20);
      EXPECT_FALSE(holds(fresh, 0, other)) << length << " " << at;
    }
    // The name ends at its first 0x00, wherever that lies.
    const std::string held(fresh.slotName(0, 0));
    EXPECT_EQ(held, name) << length;
  }
}

// Names made to share one hash under a known key spread over the index under
// any other key, such as the random one every table gets.
TEST(NameHasher, NamesMadeForOneKeySpreadUnderAnother) {
  const std::vector<std::string> names = collidingNames(7, kSlotsPerBlock, 1900);
  auto slotsUsed = [&](const NameHasher& hash) {
    std::set<uint32_t> slots;
    for (const std::string& name : names) slots.insert(hash(name) & 4095);
    return slots.size();
  };
  EXPECT_EQ(slotsUsed(NameHasher(7)), 1u);
  EXPECT_GT(slotsUsed(NameHasher(8)), 1200u);  // about 1570 for a random spread
  EXPECT_GT(slotsUsed(NameHasher()), 1200u);
  EXPECT_NE(NameHasher()("a"), NameHasher()("a"));  // a fresh key each time (fails once in 2^32)
}

// Names made of the same 8-byte words in other orders, after a long common
// prefix: a hash that sums its words without their places would give them
// all one value.
TEST(NameHasher, WordsInAnotherOrderSpread) {
  const std::string prefix(64, 'p');
  const char* words[] = {"Fireball", "Icebolt_", "Thunder_", "Poison__", "Healing_", "Shield__", "Haste___"};
  std::vector<std::string> names;
  std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
  do {
    std::string name = prefix;
    for (int w : order) name += words[w];
    names.push_back(name);
  } while (std::next_permutation(order.begin(), order.end()) && names.size() < kSlotsPerBlock);
  std::set<uint32_t> slots;
  const NameHasher hash;  // a random key, as every table's
  for (const std::string& name : names) slots.insert(hash(name) & 4095);
  EXPECT_GT(slots.size(), 1200u) << "of " << names.size();  // about 1570 for a random spread
}

TEST_F(StringTableTest, FullBlockEndsAfterItsLastSlot) {
  for (int i = 0; i < kSlotsPerBlock; ++i) add(table, 6, Str(numbered("n", i)));
  add(table, 7, Str("next"));
  EXPECT_EQ(table.firstEmptySlot(6), kSlotsPerBlock);
  EXPECT_TRUE(holds(table, 6, "n0"));
  EXPECT_TRUE(holds(table, 6, "n1999"));
  EXPECT_FALSE(holds(table, 6, "n2000"));
  EXPECT_FALSE(holds(table, 6, "next"));
}

TEST_F(StringTableTest, NamesThatCollideInTheIndexStayApart) {
  // Long names alike but for their last byte all land somewhere in the index;
  // each must still be told from the others.
  const std::string stem(1900, 'k');
  for (int i = 0; i < 200; ++i) add(table, 3, Str(stem + static_cast<char>('A' + i % 50) + std::to_string(i)));
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(holds(table, 3, stem + static_cast<char>('A' + i % 50) + std::to_string(i)));
    EXPECT_FALSE(holds(table, 3, stem + static_cast<char>('A' + i % 50) + std::to_string(i + 200)));
  }
}

}  // namespace
}  // namespace tessivar

namespace tessivar {
namespace {

// What the table advised, as offsets from its block's first byte.
struct Advised {
  std::vector<std::pair<std::ptrdiff_t, std::size_t>> released, prepared;
};
Advised advised;
const uint8_t* adviceBase = nullptr;

TEST_F(StringTableTest, AdvisesTheSystemOfWholePagesOfALargeBlockOnly) {
  MemoryAdvice advice;
  advice.pageSize = 4096;
  advice.release = [](void* start, std::size_t size) {
    advised.released.emplace_back(static_cast<const uint8_t*>(start) - adviceBase, size);
  };
  advice.prepare = [](void* start, std::size_t size) {
    advised.prepared.emplace_back(static_cast<const uint8_t*>(start) - adviceBase, size);
  };
  setMemoryAdvice(advice);
  adviceBase = table.blockStrings(3);
  advised = {};
  // 100 KB stay small: nothing is mapped ahead.
  for (int i = 0; i < 50; ++i) add(table, 3, Str(numbered("s", i), std::string(1900, 'x')));
  EXPECT_TRUE(advised.prepared.empty());
  // Past 256 KiB, the block is mapped ahead to the next 2 MiB step, once.
  for (int i = 50; i < 200; ++i) add(table, 3, Str(numbered("s", i), std::string(1900, 'x')));
  const auto aligned = [](std::ptrdiff_t at) { return (reinterpret_cast<uintptr_t>(adviceBase) + at) % 4096 == 0; };
  ASSERT_EQ(advised.prepared.size(), 1u);
  EXPECT_TRUE(aligned(advised.prepared[0].first) && advised.prepared[0].second % 4096 == 0);
  EXPECT_LT(advised.prepared[0].first, 4096);
  const std::ptrdiff_t preparedEnd = advised.prepared[0].first + static_cast<std::ptrdiff_t>(advised.prepared[0].second);
  EXPECT_GT(preparedEnd, (2 << 20) - 4096);
  EXPECT_LE(preparedEnd, 2 << 20);
  // Released: every whole page the block wrote or had mapped, and no other.
  table.releaseBlock(3);
  setMemoryAdvice({});
  ASSERT_EQ(advised.released.size(), 1u);
  EXPECT_TRUE(aligned(advised.released[0].first) && advised.released[0].second % 4096 == 0);
  EXPECT_LT(advised.released[0].first, 4096);
  const std::ptrdiff_t releasedEnd = advised.released[0].first + static_cast<std::ptrdiff_t>(advised.released[0].second);
  EXPECT_GE(releasedEnd, 2 << 20);
  EXPECT_LT(releasedEnd, (2 << 20) + 4096);
  EXPECT_EQ(table.firstEmptySlot(3), 0);
}

}  // namespace
}  // namespace tessivar
