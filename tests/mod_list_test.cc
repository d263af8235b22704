/*
 * Tests how sdbtool merges mod folders, working on an in-memory file environment. Random mod lists
 * are merged, and each output database is compared with a merge of only its own files in load
 * order. A database that fails must leave the output folder as it was, and every failure must be
 * named. Folders and database files may not be mixed in one load order. sdbtool runs one command
 * with string sinks, and filesBelow takes a snapshot of a folder so that whole results can be
 * compared.
 */
#include "core/mod_list.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "core/database_check.h"
#include "core/messages.h"
#include "sdbtool/sdbtool.h"
#include "testing/database_builder.h"
#include "testing/memory_env.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// The exit code returned by sdbtool::run, and the text written to its output and error sinks.
struct ToolRun {
  int code;
  std::string out, err;
};

ToolRun sdbtool(MemoryEnv& env, std::vector<std::string> args) {
  StringSink out, err;
  const int code = sdbtool::run(args, env, out, err);
  return {code, out.text(), err.text()};
}

// The files below a folder, by their paths.
std::map<std::string, std::string> filesBelow(const MemoryEnv& env, const std::string& folder) {
  std::map<std::string, std::string> below;
  for (const auto& [path, bytes] : env.files)
    if (path.compare(0, folder.size() + 1, folder + "/") == 0) below[path] = bytes;
  return below;
}

// Mod lists as players have them: 2 to 8 mods of 1 to 5 databases, names
// spelled in any case, some in subfolders, some in one mod only, and files
// that are no databases.
class RandomModLists {
 public:
  explicit RandomModLists(uint32_t seed) : rng_(seed) {}

  std::vector<std::string> make(MemoryEnv& env) {
    static const char* const kNames[] = {"spells.sdb", "items.sdb", "data/npcs.sdb", "data/deep/quests.sdb",
                                         "lore.sdb", "Extra/sounds.sdb"};
    std::vector<std::string> mods;
    for (int m = pick(2, 8); m > 0; --m) {
      const std::string mod = "mods/mod" + std::to_string(mods.size());
      mods.push_back(mod);
      // A shuffle of the indexes 0 to 5. d counts down from at most 5 to 1, so only chosen[1..5]
      // are used and no mod holds the same name twice.
      std::vector<int> chosen(6);
      std::iota(chosen.begin(), chosen.end(), 0);
      std::shuffle(chosen.begin(), chosen.end(), rng_);
      for (int d = pick(1, 5); d > 0; --d) {
        std::string name = kNames[chosen[static_cast<std::size_t>(d)]];
        // Each character is uppercased with one chance in four, so different mods may spell the
        // same database in different cases.
        for (char& ch : name)
          if (pick(0, 3) == 0) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        env.files[mod + "/" + name] = database();
      }
      // One mod in three on average also holds a file that findModDatabases should not count.
      if (pick(0, 2) == 0) env.files[mod + "/readme.txt"] = "not a database";
    }
    return mods;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  std::string database() {
    std::vector<Block> blocks;
    for (int b = pick(1, 3); b > 0; --b) {
      std::vector<Str> strings;
      // Names are drawn from n0 to n6, so they repeat within and across blocks. Values are 0 to 3
      // copies of 'a', 'b' or 'c'.
      for (int s = pick(0, 5); s > 0; --s) strings.push_back(Str("n" + std::to_string(pick(0, 6)), std::string(pick(0, 3), 'a' + static_cast<char>(pick(0, 2)))));
      blocks.emplace_back(pick(0, 3), strings);
    }
    return Database(blocks).encode();
  }
  std::mt19937 rng_;
};

TEST(ModList, EachDatabaseIsTheMergeOfItsFilesInLoadOrder) {
  // The fixed seed makes all 60 rounds repeatable.
  RandomModLists lists(3);
  for (int round = 0; round < 60; ++round) {
    MemoryEnv env;
    const std::vector<std::string> mods = lists.make(env);
    std::vector<std::string> args = {"merge", "-o", "out"};
    args.insert(args.end(), mods.begin(), mods.end());
    const ToolRun run = sdbtool(env, args);
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<ModDatabase> databases;
    ASSERT_FALSE(findModDatabases(env, mods, databases));
    std::map<std::string, std::string> expected;
    for (const ModDatabase& d : databases) {
      // A database that only one mod holds is expected to be copied byte for byte.
      if (d.files.size() == 1) {
        expected["out/" + d.path] = env.files.at(d.files[0]);
        continue;
      }
      // A database held by several mods is expected to equal the tool's own merge of exactly its
      // files, in the order findModDatabases gives.
      std::vector<std::string> merge = {"merge", "-o", "expected"};
      merge.insert(merge.end(), d.files.begin(), d.files.end());
      ASSERT_EQ(sdbtool(env, merge).code, 0);
      expected["out/" + d.path] = env.files.at("expected");
    }
    EXPECT_EQ(filesBelow(env, "out"), expected) << "round " << round;
    // Each database once, spelled as the first mod that holds it spells it.
    for (const ModDatabase& d : databases)
      EXPECT_EQ(d.files[0], mods[static_cast<std::size_t>(d.mods[0])] + "/" + d.path);
  }
}

TEST(ModList, OneDatabaseFailingReplacesNothingAndEveryFailureIsNamed) {
  MemoryEnv env;
  env.files["a/spells.sdb"] = Database({Block(0, {Str("Fire", "1")})}).encode();
  env.files["b/spells.sdb"] = Database({Block(0, {Str("Fire", "2")})}).encode();
  env.files["a/items.sdb"] = "\x02 broken";
  env.files["b/Items.sdb"] = Database({Block(0, {Str("Sword")})}).encode();
  env.files["b/sub/lore.sdb"] = std::string(1, '\x01');
  env.files["out/spells.sdb"] = "the old merge";
  env.files["out/keep.txt"] = "a file of the user's";
  const std::map<std::string, std::string> before = filesBelow(env, "out");
  const ToolRun run = sdbtool(env, {"merge", "-o", "out", "a", "b"});
  // Failed databases give exit code 1, which differs from the 2 given for a bad load order below.
  EXPECT_EQ(run.code, 1);
  // The snapshot still holds the stale spells.sdb, so even the spells merge, which would have
  // succeeded, was not written.
  EXPECT_EQ(filesBelow(env, "out"), before);
  EXPECT_EQ(run.err,
            "sdbtool: a/items.sdb: Wrong format of file a/items.sdb! (offset 0)\n"
            "sdbtool: b/sub/lore.sdb: " + faultLineWithPlace(*checkDatabase(env, "b/sub/lore.sdb").fault) + "\n"
            "sdbtool: out: nothing written: 2 databases of 3 databases failed\n");
  // The same list without the broken files is written whole.
  env.files.erase("a/items.sdb");
  // What remains is spells.sdb in both mods and Items.sdb in b alone.
  env.files.erase("b/sub/lore.sdb");
  // A dry run reports and writes nothing.
  ASSERT_EQ(sdbtool(env, {"merge", "--dry-run", "-o", "dry", "a", "b"}).code, 0);
  EXPECT_EQ(filesBelow(env, "dry"), (std::map<std::string, std::string>{}));
  // A dry run must not create the output folder either.
  EXPECT_EQ(env.folders.count("dry"), 0u);
  ASSERT_EQ(sdbtool(env, {"merge", "-o", "out", "a", "b"}).code, 0);
  // Because only b holds Items.sdb, it is copied unchanged and keeps b's spelling.
  EXPECT_EQ(env.files["out/Items.sdb"], env.files["b/Items.sdb"]);
  // Files in the output folder that are not databases survive the merge.
  EXPECT_EQ(env.files["out/keep.txt"], "a file of the user's");
}

TEST(ModList, FoldersAndDatabasesDoNotMixAndCheckAndFindLookBelowFolders) {
  MemoryEnv env;
  env.files["a/spells.sdb"] = Database({Block(0, {Str("Fire", "1")})}).encode();
  // The memory environment keeps both spellings as separate files, and check reports each of them.
  env.files["b/SPELLS.SDB"] = Database({Block(0, {Str("Fire", "2")})}).encode();
  env.files["b/spells.sdb"] = Database({Block(0, {Str("Fire", "3")})}).encode();
  env.files["c.sdb"] = env.files["a/spells.sdb"];
  const ToolRun mixed = sdbtool(env, {"merge", "-o", "out", "a", "c.sdb"});
  // Mixing folders and databases is a usage error, exit code 2, and the first error line names
  // both kinds.
  EXPECT_EQ(mixed.code, 2);
  EXPECT_EQ(mixed.err.substr(0, mixed.err.find('\n')),
            "sdbtool: merge: a is a mod folder and c.sdb a database; a load order is all databases or all mod folders");
  // With -q, a check in which every database passes prints nothing.
  EXPECT_EQ(sdbtool(env, {"check", "-q", "b", "c.sdb"}).out, "");
  EXPECT_EQ(sdbtool(env, {"check", "b"}).out, "b/SPELLS.SDB: ok, 1 block, 1 string\nb/spells.sdb: ok, 1 block, 1 string\n");
  // The one database both mods hold, in load order; b's first spelling stands for b.
  EXPECT_EQ(sdbtool(env, {"find", "Fire", "a", "b"}).out,
            "a/spells.sdb: block 0, string 0 at offset 10\nb/SPELLS.SDB: block 0, string 0 at offset 10: wins\n");
}

}  // namespace
}  // namespace tessivar
