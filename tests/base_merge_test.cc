#include "core/base_merge.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "sdbtool/sdbtool.h"
#include "testing/database_builder.h"
#include "testing/memory_env.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

int sdbtool(MemoryEnv& env, std::vector<std::string> args, std::string* out = nullptr) {
  StringSink sink, err;
  const int code = sdbtool::run(args, env, sink, err);
  if (out != nullptr) *out = sink.text();
  EXPECT_LE(code, 1) << err.text();
  return code;
}

// A database as its names' strings, block by block.
using Strings = std::map<std::pair<int32_t, std::string>, std::string>;

// The first copy of each name, as a merge sees it.
Strings stringsOf(MemoryEnv& env, const std::string& path) {
  Strings out;
  for (const StringRead& s : readWhole(env, path).strings) out.emplace(std::make_pair(s.block, s.name), s.bytes);
  return out;
}

// Mods made from one base: each keeps most of its strings, changes some,
// adds a few; now and then a mod is a stale whole copy of the base.
class ModsOfABase {
 public:
  explicit ModsOfABase(uint32_t seed) : rng_(seed) {}

  std::string base() {
    base_.clear();
    std::vector<Block> blocks;
    for (int b = 0; b < 3; ++b) {
      std::vector<Str> strings;
      for (int s = 0; s < 6; ++s) {
        base_[b].push_back({"n" + std::to_string(s), "v0"});
        strings.emplace_back(base_[b].back().first, base_[b].back().second);
      }
      blocks.emplace_back(b, strings);
    }
    return Database(blocks).encode();
  }

  std::string mod(int number) {
    const bool stale = pick(0, 4) == 0;
    std::vector<Block> blocks;
    for (const auto& [b, strings] : base_) {
      std::vector<Str> kept;
      for (const auto& [name, bytes] : strings) {
        if (stale) {
          kept.emplace_back(name, bytes);
          continue;
        }
        const int fate = pick(0, 5);
        if (fate == 0) kept.emplace_back(name, "m" + std::to_string(number) + "-" + std::to_string(pick(0, 1)));
        else if (fate < 4) kept.emplace_back(name, bytes);
        // else: the mod leaves it out
      }
      if (!stale && pick(0, 2) == 0) kept.emplace_back("new" + std::to_string(pick(0, 3)), "m" + std::to_string(number));
      if (pick(0, 4) != 0) blocks.emplace_back(b, kept);
    }
    return Database(blocks).encode();
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  std::map<int, std::vector<std::pair<std::string, std::string>>> base_;
  std::mt19937 rng_;
};

// What --base promises, from first principles: each name stands in the
// version of the last mod whose version is not the base's, else the base's.
Strings model(MemoryEnv& env, const std::vector<std::string>& order) {
  const Strings base = stringsOf(env, order[0]);
  Strings result = base;
  for (std::size_t i = 1; i < order.size(); ++i)
    for (const auto& [key, bytes] : stringsOf(env, order[i])) {
      const auto original = base.find(key);
      if (original == base.end() || original->second != bytes) result[key] = bytes;
    }
  return result;
}

TEST(BaseMerge, AModNeverUndoesAnotherModsChangeWithTheBasesVersion) {
  ModsOfABase make(5);
  for (int round = 0; round < 80; ++round) {
    MemoryEnv env;
    env.files["base.sdb"] = make.base();
    env.files["game/data/spells.sdb"] = env.files["base.sdb"];
    std::vector<std::string> order = {"base.sdb"}, mods, folders;
    const int count = 2 + round % 5;
    for (int m = 0; m < count; ++m) {
      mods.push_back("mod" + std::to_string(m) + ".sdb");
      env.files[mods.back()] = make.mod(m);
      folders.push_back("mods/" + std::to_string(m));
      env.files[folders.back() + "/Data/Spells.sdb"] = env.files[mods.back()];
      order.push_back(mods.back());
    }
    // The model of the issue: the base, then each mod's delta against it.
    std::vector<std::string> chained = {"merge", "-o", "chained.sdb", "base.sdb"};
    for (const std::string& mod : mods) {
      sdbtool(env, {"delta", "-o", "delta-" + mod, "base.sdb", mod});
      chained.push_back("delta-" + mod);
    }
    ASSERT_EQ(sdbtool(env, chained), 0);
    std::vector<std::string> args = {"merge", "--base", "base.sdb", "-o", "out.sdb"};
    args.insert(args.end(), mods.begin(), mods.end());
    ASSERT_EQ(sdbtool(env, args), 0);
    EXPECT_EQ(stringsOf(env, "out.sdb"), stringsOf(env, "chained.sdb")) << "round " << round;
    EXPECT_EQ(stringsOf(env, "out.sdb"), model(env, order)) << "round " << round;
    // The same list as mod folders over the game's folder.
    std::vector<std::string> byFolder = {"merge", "--base", "game", "-o", "out"};
    byFolder.insert(byFolder.end(), folders.begin(), folders.end());
    ASSERT_EQ(sdbtool(env, byFolder), 0);
    EXPECT_EQ(env.files.at("out/Data/Spells.sdb"), env.files.at("out.sdb")) << "round " << round;
  }
}

TEST(BaseMerge, SaysWhatWasTheBasesOwnAndWhichChangesItKept) {
  MemoryEnv env;
  env.files["base.sdb"] = Database({Block(0, {Str("A", "1"), Str("B", "1")})}).encode();
  env.files["new.sdb"] = Database({Block(0, {Str("A", "2")})}).encode();
  env.files["stale.sdb"] = env.files["base.sdb"];
  std::string out;
  EXPECT_EQ(sdbtool(env, {"merge", "--base", "base.sdb", "-o", "out.sdb", "new.sdb", "stale.sdb"}, &out), 0);
  EXPECT_EQ(env.files.at("out.sdb"), Database({Block(0, {Str("A", "2"), Str("B", "1")})}).encode());
  EXPECT_NE(out.find("stale.sdb: 2 strings in base.sdb's own bytes, no change\n"), std::string::npos) << out;
  EXPECT_NE(out.find("kept in block 0 \"A\": new.sdb's change; in the plain order stale.sdb would have put back "
                     "base.sdb's version\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace tessivar
