#include "core/delta.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "core/database_writer.h"
#include "testing/database_builder.h"
#include "testing/memory_env.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// A database as its blocks' strings in file order: (name, bytes).
using Strings = std::map<int32_t, std::vector<std::pair<std::string, std::string>>>;

Strings stringsOf(MemoryEnv& env, const std::string& path) {
  const DatabaseRead read = readWhole(env, path);
  Strings out;
  for (int32_t block : read.headers) out[block];
  for (const StringRead& s : read.strings) out[s.block].emplace_back(s.name, s.bytes);
  return out;
}

// Pairs of an original and a modified database: the modified one keeps,
// changes, drops and adds names, and now and then holds a name twice, a
// string without a name, or its strings in another order.
class RandomPairs {
 public:
  explicit RandomPairs(uint32_t seed) : rng_(seed) {}

  std::pair<std::string, std::string> make() {
    std::vector<Block> original, modified;
    for (int id = 0; id < 4; ++id) {
      if (pick(0, 4) == 0) continue;
      std::vector<Str> before, after;
      std::set<std::string> used;
      for (int s = pick(0, 6); s > 0; --s) {
        const std::string name = numbered("n", pick(0, 9));
        if (!used.insert(name).second && pick(0, 9) != 0) continue;  // now and then a repeat in the original
        const std::string bytes = tail();
        const Str str(name, bytes);
        before.push_back(str);
        // A change keeps the size where it can: only bytes tell it apart.
        std::string other = bytes.empty() ? std::string("x") : bytes;
        other.back() = static_cast<char>(other.back() ^ 1);
        const int fate = pick(0, 39);
        if (fate < 30) {
          after.push_back(str);  // kept
        } else if (fate < 39) {
          after.push_back(Str(name, other));  // changed
        }  // else dropped
      }
      for (int s = pick(0, 2); s > 0; --s) after.push_back(Str(numbered("new", pick(0, 3)), tail()));
      if (pick(0, 15) == 0) after.push_back(Str("", tail()));
      if (pick(0, 15) == 0 && !after.empty())
        after.push_back(after[static_cast<std::size_t>(pick(0, static_cast<int>(after.size()) - 1))]);
      if (pick(0, 11) == 0) std::shuffle(after.begin(), after.end(), rng_);
      if (pick(0, 5) != 0 || !before.empty()) original.emplace_back(id, before);
      if (pick(0, 15) != 0) modified.emplace_back(id, after);
    }
    return {Database(original).encode(), Database(modified).encode()};
  }

 private:
  std::string tail() { return std::string(static_cast<std::size_t>(pick(0, 2) * 70), static_cast<char>('a' + pick(0, 2))); }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  std::mt19937 rng_;
};

bool reported(const Delta& d, Unsayable::Kind kind, int32_t block, const std::string& name = {}) {
  for (const Unsayable& u : d.unsayable)
    if (u.kind == kind && u.block == block && (name.empty() || u.name == name)) return true;
  return false;
}

// Merging the original under the delta, as tessivar does, gives the
// modified database's strings, block by block and name by name; whatever
// it does not give is reported.
TEST(Delta, MergedOverTheOriginalItGivesTheModifiedStrings) {
  RandomPairs random(29);
  StringTable table;
  int clean = 0, unsayable = 0;
  for (int round = 0; round < 1200; ++round) {
    MemoryEnv env;
    std::tie(env.files["o"], env.files["m"]) = random.make();
    Delta delta;
    ASSERT_FALSE(makeDelta(env, "o", "m", table, delta)) << round;
    ASSERT_FALSE(writeDatabaseFile(env, table, "d"));
    ASSERT_EQ(runInMemory(env, {"o", "d", "r"}).code, 0) << round;
    const Strings original = stringsOf(env, "o"), modified = stringsOf(env, "m"), merged = stringsOf(env, "r");
    // Rounds where the delta says everything but perhaps the order, and rounds where it cannot.
    const bool onlyOrder = std::all_of(delta.unsayable.begin(), delta.unsayable.end(),
                                       [](const Unsayable& u) { return u.kind == Unsayable::Kind::kOrder; });
    (onlyOrder ? clean : unsayable)++;
    for (const auto& [block, strings] : modified) {
      ASSERT_TRUE(merged.count(block)) << round << ": block " << block << " is missing";
      const auto& result = merged.at(block);
      std::map<std::string, std::string> first;  // MODIFIED's version of each name
      std::map<std::string, int> copies;
      for (const auto& [name, bytes] : strings) {
        first.emplace(name, bytes);
        ++copies[name];
      }
      for (const auto& [name, bytes] : first) {
        if (name.empty()) {
          EXPECT_TRUE(reported(delta, Unsayable::Kind::kNameless, block)) << round;
          continue;
        }
        auto it = std::find_if(result.begin(), result.end(), [&](const auto& s) { return s.first == name; });
        ASSERT_NE(it, result.end()) << round << ": block " << block << " lacks " << name;
        EXPECT_EQ(it->second, bytes) << round << ": block " << block << " " << name;
        if (copies[name] > 1) {
          EXPECT_TRUE(reported(delta, Unsayable::Kind::kRepeated, block, name)) << round;
        }
      }
      for (const auto& [name, bytes] : result) {
        if (!first.count(name)) {
          EXPECT_TRUE(reported(delta, Unsayable::Kind::kDeleted, block, name)) << round << " " << name;
        }
      }
      // Where nothing is reported, the block is the modified one, whole and in order.
      const bool any = std::any_of(delta.unsayable.begin(), delta.unsayable.end(), [&](const Unsayable& u) { return u.block == block; });
      if (!any) {
        EXPECT_EQ(result, strings) << round << ": block " << block;
      }
      // The order is reported exactly when the names stand in another order.
      std::vector<std::string> named, shown;
      std::set<std::string> seen;
      for (const auto& s : strings)
        if (!s.first.empty() && seen.insert(s.first).second) named.push_back(s.first);
      for (const auto& s : result)
        if (first.count(s.first) && !s.first.empty()) shown.push_back(s.first);
      EXPECT_EQ(reported(delta, Unsayable::Kind::kOrder, block), named != shown) << round << ": block " << block;
    }
    // Blocks the modified database lacks get only what it deleted.
    for (const auto& [block, strings] : merged) {
      if (modified.count(block)) continue;
      for (const auto& [name, bytes] : strings) {
        EXPECT_TRUE(reported(delta, Unsayable::Kind::kDeleted, block, name)) << round;
      }
    }
    // What is reported deleted, the original holds and the modified lacks.
    for (const Unsayable& u : delta.unsayable) {
      if (u.kind != Unsayable::Kind::kDeleted) continue;
      {
        const auto& before = original.at(u.block);
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const auto& s) { return s.first == u.name; }));
        const auto after = modified.find(u.block);
        EXPECT_TRUE(after == modified.end() ||
                    std::none_of(after->second.begin(), after->second.end(), [&](const auto& s) { return s.first == u.name; }))
            << round;
      }
    }
  }
  EXPECT_GT(clean, 150);
  EXPECT_GT(unsayable, 150);
}

TEST(Delta, OfADatabaseAndItselfIsEmpty) {
  MemoryEnv env;
  env.files["o"] = Database{{Block(0, {Str("a"), Str("b", "x")}), Block(3, {Str("c")})}}.encode();
  StringTable table;
  Delta delta;
  ASSERT_FALSE(makeDelta(env, "o", "o", table, delta));
  EXPECT_TRUE(delta.unsayable.empty());
  ASSERT_FALSE(writeDatabaseFile(env, table, "d"));
  EXPECT_EQ(env.files["d"], Database{}.encode());
}

}  // namespace
}  // namespace tessivar
