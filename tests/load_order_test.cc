#include "core/load_order.h"
#include "tessivar/exit_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <tuple>

#include "core/database_reader.h"
#include "core/database_writer.h"
#include "core/messages.h"
#include "testing/database_builder.h"
#include "testing/memory_env.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

std::string written(const LoadOrderMerge& merge) {
  MemoryEnv out;
  EXPECT_FALSE(writeDatabaseFile(out, merge.table(), "out"));
  return out.files["out"];
}

// What chaining the two-file tool leaves: T1 = DB0 under DB1, T2 = T1 under
// DB2, ...; the exit code of the first run that fails, or 0, and that run's
// foreground; where one fails, which step and what it printed.
int chained(MemoryEnv& env, int count, std::string& result, int* failedAt = nullptr, std::string* said = nullptr) {
  std::string below = "db0";
  for (int i = 1; i < count; ++i) {
    const std::string out = numbered("t", i);
    RunResult r = runInMemory(env, {below, numbered("db", i), out});
    if (r.code != 0) {
      if (failedAt != nullptr) *failedAt = i;
      if (said != nullptr) *said = r.out;
      return r.code;
    }
    below = out;
  }
  result = env.files[below];
  return 0;
}

// Random databases: names from a small pool, so that inputs share names,
// with versions from a smaller pool of tails, so that some agree. Strings
// are of both forms; repeated Block_IDs, repeated names in a block and
// strings without a name occur unless names are to be unique.
class RandomDatabases {
 public:
  explicit RandomDatabases(uint32_t seed) : rng_(seed) {}

  std::string make(bool uniqueNames) {
    std::vector<Block> blocks;
    std::set<std::pair<int, std::string>> used;
    for (int b = pick(0, 4); b > 0; --b) {
      const int id = pick(0, 9);
      std::vector<Str> strings;
      for (int s = pick(0, 6); s > 0; --s) {
        std::string name = pick(0, 9) == 0 && !uniqueNames ? std::string() : numbered("n", pick(0, 11));
        if (uniqueNames && !used.insert({id, name}).second) continue;
        const std::size_t tails[] = {0, 20, 200};  // 200: the long form
        strings.push_back(Str(name, std::string(tails[pick(0, 2)], static_cast<char>('a' + pick(0, 2)))));
      }
      blocks.emplace_back(id, strings);
    }
    return Database(blocks).encode();
  }

  // Cuts a database short somewhere.
  std::string cut(const std::string& db) { return db.substr(0, static_cast<std::size_t>(pick(0, static_cast<int>(db.size()) - 1))); }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

 private:
  std::mt19937 rng_;
};

TEST(LoadOrder, WritesWhatChainedRunsOfTheToolLeave) {
  RandomDatabases random(20261213);
  int failed = 0;
  for (int round = 0; round < 300; ++round) {
    const int count = 2 + round % 3;  // pairs, triples and quadruples
    MemoryEnv env;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back(numbered("db", i));
      env.files[paths.back()] = random.make(false);
    }
    if (round % 8 == 0) {  // now and then a broken input
      std::string& victim = env.files[paths[static_cast<std::size_t>(random.pick(0, count - 1))]];
      victim = random.cut(victim);
    }
    std::string expected;
    const int code = chained(env, count, expected);
    LoadOrderMerge merge;
    std::optional<MergeFailure> failure = merge.run(env, paths);
    ASSERT_EQ(failure.has_value(), code != 0) << "round " << round;
    if (failure) {
      EXPECT_EQ(static_cast<int>(exitCodeOf(failure->fault)), code);
      ++failed;
      continue;
    }
    ASSERT_EQ(written(merge), expected) << "round " << round;
    // A source for every string of every block.
    std::size_t sources = 0, strings = 0;
    for (const MergeModel::Block& b : merge.model().blocks) sources += b.sources.size();
    for (int block = 0; block < kBlockCount; ++block) strings += static_cast<std::size_t>(merge.table().firstEmptySlot(block));
    EXPECT_EQ(sources, strings) << "round " << round;
  }
  EXPECT_LT(failed, 60) << "most rounds should merge";
  EXPECT_GT(failed, 20) << "some rounds should meet a broken file";
}

// Where each input holds a name at most once per block, who won and who lost
// can be worked out from the inputs alone.
TEST(LoadOrder, ReportsWhereEachStringCameFromAndEveryConflict) {
  RandomDatabases random(7);
  for (int round = 0; round < 200; ++round) {
    const int count = 2 + round % 4;
    MemoryEnv env;
    std::vector<std::string> paths;
    // (block, name) -> bytes, per input
    std::vector<std::map<std::pair<int, std::string>, std::string>> versions(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      paths.push_back(numbered("db", i));
      env.files[paths.back()] = random.make(true);
    }
    LoadOrderMerge merge;
    std::optional<MergeFailure> failure = merge.run(env, paths);
    ASSERT_FALSE(failure) << "round " << round << ": " << faultLine(failure->fault);
    // Every input on its own, through the same reader, gives its versions.
    for (int i = 0; i < count; ++i) {
      PassRunner p;
      p.env.files["f"] = env.files[paths[static_cast<std::size_t>(i)]];
      ASSERT_EQ(p.loadForeground("f"), 0);
      for (int block = 0; block < kBlockCount; ++block)
        for (int s = 0; s < p.table().firstEmptySlot(block); ++s) {
          const std::string bytes(p.table().slotBytes(block, s));
          versions[static_cast<std::size_t>(i)][{block, std::string(p.table().slotName(block, s))}] = bytes;
        }
    }
    std::vector<std::tuple<int32_t, int32_t, int32_t, std::vector<int32_t>>> expected, got;
    int64_t identical = 0;
    for (const MergeModel::Block& b : merge.model().blocks) {
      for (std::size_t slot = 0; slot < b.sources.size(); ++slot) {
        const std::string bytes(merge.table().slotBytes(b.id, static_cast<int32_t>(slot)));
        const std::string name(merge.table().slotName(b.id, static_cast<int32_t>(slot)));
        const int winner = b.sources[slot];
        ASSERT_EQ(versions[static_cast<std::size_t>(winner)].at({b.id, name}), bytes);
        if (name.empty()) continue;
        std::vector<int32_t> losers;
        for (int i = 0; i < count; ++i) {
          auto it = versions[static_cast<std::size_t>(i)].find({b.id, name});
          if (i == winner || it == versions[static_cast<std::size_t>(i)].end()) continue;
          if (it->second == bytes)
            ++identical;
          else
            losers.push_back(i);
        }
        if (!losers.empty()) expected.emplace_back(b.id, static_cast<int32_t>(slot), winner, losers);
      }
    }
    for (const Conflict& k : merge.model().conflicts)
      got.emplace_back(k.block, k.slot, k.winner, merge.model().losersOf(k));
    EXPECT_EQ(got, expected) << "round " << round;
    EXPECT_EQ(merge.model().identicalDuplicates, identical) << "round " << round;
  }
}

// Small load orders whose whole report is known: where each string of the
// result came from, the conflicts, the repeats and what was dropped.
TEST(LoadOrder, ReportsSmallLoadOrdersWhole) {
  using Sources = std::vector<std::pair<int32_t, std::vector<int32_t>>>;  // block, input by slot
  using Conflicts = std::vector<std::tuple<int32_t, int32_t, int32_t, std::vector<int32_t>>>;  // block, slot, winner, losers
  const struct {
    const char* what;
    std::vector<Database> inputs;
    Sources sources;
    Conflicts conflicts;
    int64_t identical, nameless, repeats;
  } cases[] = {
      {"a = c, b differs: a's version, dropped for b's, is found again",
       {Database{{Block(2, {Str("fire", "same")})}}, Database{{Block(2, {Str("fire", "other")})}},
        Database{{Block(2, {Str("fire", "same")})}}},
       {{2, {2}}}, {{2, 0, 2, {1}}}, 1, 0, 0},
      {"a = b, c differs: c wins over both",
       {Database{{Block(2, {Str("fire", "same")})}}, Database{{Block(2, {Str("fire", "same")})}},
        Database{{Block(2, {Str("fire", "other")})}}},
       {{2, {2}}}, {{2, 0, 2, {0, 1}}}, 0, 0, 0},
      {"a nameless string in a middle file is dropped",
       {Database{{Block(1, {Str("x")})}}, Database{{Block(1, {Str("", "anon"), Str("y")})}},
        Database{{Block(1, {Str("z")})}}},
       {{1, {2, 1, 0}}}, {}, 0, 1, 0},
      {"a block present but empty in a later file stays, with 0 strings",
       {Database{{Block(1, {Str("x")})}}, Database{{Block(1, {Str("y")})}}, Database{{Block(4, {})}}},
       {{1, {1, 0}}, {4, {}}}, {}, 0, 0, 0},
      {"a name twice in the base file is a repeat, not a conflict",
       {Database{{Block(0, {Str("fire", "1"), Str("fire", "2")})}}, Database{{Block(0, {Str("ice")})}}},
       {{0, {1, 0}}}, {}, 0, 0, 1},
      {"a Block_ID met again in the last file after its block was laid under it",
       {Database{{Block(1, {Str("x", "a"), Str("y", "a")})}}, Database{{Block(1, {Str("z")})}},
        Database{{Block(1, {Str("x", "c")}), Block(2, {Str("w")}), Block(1, {Str("y", "c")})}}},
       {{1, {2, 2, 1}}, {2, {2}}}, {{1, 0, 2, {0}}, {1, 1, 2, {0}}}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    MemoryEnv env;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      paths.push_back(numbered("db", static_cast<int>(i)));
      env.files[paths.back()] = c.inputs[i].encode();
    }
    LoadOrderMerge merge;
    ASSERT_FALSE(merge.run(env, paths)) << c.what;
    const MergeModel& model = merge.model();
    Sources sources;
    for (const MergeModel::Block& b : model.blocks) sources.emplace_back(b.id, b.sources);
    EXPECT_EQ(sources, c.sources) << c.what;
    Conflicts conflicts;
    for (const Conflict& k : model.conflicts) conflicts.emplace_back(k.block, k.slot, k.winner, model.losersOf(k));
    EXPECT_EQ(conflicts, c.conflicts) << c.what;
    EXPECT_EQ(model.identicalDuplicates, c.identical) << c.what;
    EXPECT_EQ(model.namelessDropped, c.nameless) << c.what;
    EXPECT_EQ(static_cast<int64_t>(model.repeats.size()), c.repeats) << c.what;
    // The written bytes are the chained runs' bytes.
    std::string chainedResult;
    ASSERT_EQ(chained(env, static_cast<int>(paths.size()), chainedResult), 0) << c.what;
    EXPECT_EQ(written(merge), chainedResult) << c.what;
  }
}

// What each input holds, block by block in file order, read through the
// same reader as the merge (a Block_ID met again adds to its block).
struct Copy {
  int32_t input;
  int32_t index;  // under its block header
  std::string name, bytes;
};
std::map<int32_t, std::vector<Copy>> copiesOf(MemoryEnv& env, const std::vector<std::string>& paths) {
  std::map<int32_t, std::vector<Copy>> blocks;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct Collect final : DatabaseVisitor {
      bool body(const StringRecord& s) override {
        out[s.block].push_back(Copy{input, s.index, std::string(s.name),
                                    std::string(reinterpret_cast<const char*>(s.bytes),
                                                static_cast<std::size_t>(s.layout.length))});
        return true;
      }
      std::map<int32_t, std::vector<Copy>>& out;
      int32_t input;
      Collect(std::map<int32_t, std::vector<Copy>>& o, int32_t in) : out(o), input(in) {}
    } collect(blocks, static_cast<int32_t>(i));
    EXPECT_FALSE(readDatabase(env, paths[i], collect));
  }
  return blocks;
}

// Over random load orders that name a file twice (by one path or through a
// link), hold names twice in a file and share identical copies: every
// conflict the report names lost bytes, and every loss of bytes is named,
// as a conflict or, where the file that keeps the name lost its own copy,
// as a repeat.
TEST(LoadOrder, AConflictIsALossOfBytesAndEveryLossIsReported) {
  RandomDatabases random(28);
  int conflicts = 0, sameFileLosses = 0, standingRepeats = 0;
  for (int round = 0; round < 400; ++round) {
    const int count = 2 + round % 5;
    MemoryEnv env;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const int pick = random.pick(0, 5);
      if (i > 0 && pick == 0) {
        paths.push_back(paths[static_cast<std::size_t>(random.pick(0, i - 1))]);  // the same path again
      } else if (i > 0 && pick == 1) {
        paths.push_back(numbered("link", i));  // another name for an earlier file
        env.links[paths.back()] = paths[static_cast<std::size_t>(random.pick(0, i - 1))];
      } else {
        paths.push_back(numbered("db", i));
        env.files[paths.back()] = random.make(false);
      }
    }
    // Which inputs are one file.
    std::vector<std::string> fileOf;
    for (const std::string& p : paths) fileOf.push_back(env.links.count(p) ? env.links[p] : p);
    LoadOrderMerge merge;
    if (merge.run(env, paths)) continue;  // a full block: nothing to report
    const MergeModel& model = merge.model();
    const StringTable& result = merge.table();
    const int32_t last = count - 1;

    std::map<std::pair<int32_t, int32_t>, std::set<int32_t>> losers;  // (block, winner's slot) -> inputs
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> lostOwnCopies;  // block, slot, input, later string
    int64_t identical = 0;
    for (const auto& [block, copies] : copiesOf(env, paths)) {
      std::map<std::string, std::vector<const Copy*>> byName;
      for (const Copy& c : copies) byName[c.name].push_back(&c);
      for (const auto& [name, held] : byName) {
        int32_t latest = 0;
        for (const Copy* c : held) latest = std::max(latest, c->input);
        std::vector<const Copy*> standing;
        for (const Copy* c : held)
          if (latest == last ? c->input == last : (!name.empty() && c->input == latest && standing.empty()))
            standing.push_back(c);
        // What stands is what the result holds, in slot order.
        std::vector<std::string> inResult;
        for (int32_t s = 0; s < result.firstEmptySlot(block); ++s)
          if (result.slotName(block, s) == name) inResult.emplace_back(result.slotBytes(block, s));
        std::vector<std::string> expected;
        for (const Copy* c : standing) expected.push_back(c->bytes);
        ASSERT_EQ(inResult, expected) << "round " << round << ", block " << block << " \"" << name << "\"";
        if (name.empty() || standing.empty()) continue;
        const Copy& winner = *standing.front();
        const int32_t slot = result.findName(block, result.hashedName(name));
        for (const Copy* c : held) {
          if (std::find(standing.begin(), standing.end(), c) != standing.end()) continue;
          const bool kept = std::any_of(standing.begin(), standing.end(), [&](const Copy* s) { return s->bytes == c->bytes; });
          if (c->input == winner.input) continue;  // a repeat of the winner's own file: below
          if (kept) {
            ++identical;
          } else if (fileOf[static_cast<std::size_t>(c->input)] == fileOf[static_cast<std::size_t>(winner.input)]) {
            lostOwnCopies.insert({block, slot, winner.input, c->index});
          } else {
            losers[{block, slot}].insert(c->input);
          }
        }
      }
    }
    std::vector<std::tuple<int32_t, int32_t, std::vector<int32_t>>> expected, got;
    for (const auto& [where, inputs] : losers)
      expected.emplace_back(where.first, where.second, std::vector<int32_t>(inputs.begin(), inputs.end()));
    for (const Conflict& k : model.conflicts) {
      got.emplace_back(k.block, k.slot, model.losersOf(k));
      EXPECT_EQ(k.winner, merge.model().blocks.empty() ? -1 : [&] {
        for (const MergeModel::Block& b : model.blocks)
          if (b.id == k.block) return b.sources[static_cast<std::size_t>(k.slot)];
        return -1;
      }()) << "round " << round;
    }
    EXPECT_EQ(got, expected) << "round " << round;
    EXPECT_EQ(model.identicalDuplicates, identical) << "round " << round;
    for (const auto& lostCopy : lostOwnCopies) {
      const auto [block, slot, input, later] = lostCopy;
      EXPECT_TRUE(std::any_of(model.repeats.begin(), model.repeats.end(), [&](const Repeat& r) {
        return r.block == block && r.slot == slot && r.input == input && r.laterString == later && !r.stands;
      })) << "round " << round << ": a lost copy of the winner's own file is not reported";
    }
    conflicts += static_cast<int>(model.conflicts.size());
    sameFileLosses += static_cast<int>(lostOwnCopies.size());
    for (const Repeat& r : model.repeats) standingRepeats += r.stands;
  }
  // The rounds meet every kind of case.
  EXPECT_GT(conflicts, 100);
  EXPECT_GT(sameFileLosses, 5);
  EXPECT_GT(standingRepeats, 20);
}

TEST(LoadOrder, IdenticalFilesAndAFileNamedTwiceLoseNothing) {
  MemoryEnv env;
  env.files["tw.sdb"] = Database{{Block(0, {Str("X", "1"), Str("X", "2")})}}.encode();
  env.files["tw2.sdb"] = env.files["tw.sdb"];
  env.files["other.sdb"] = Database{{Block(0, {Str("Y")})}}.encode();
  env.links["link.sdb"] = "tw.sdb";
  const struct {
    std::vector<std::string> paths;
    int64_t identical;
    std::vector<std::tuple<int32_t, int32_t, int32_t, bool>> repeats;  // input, kept, later, stands
  } cases[] = {
      {{"tw.sdb", "tw2.sdb"}, 2, {{1, 0, 1, true}}},
      {{"tw.sdb", "tw.sdb"}, 2, {{1, 0, 1, true}}},
      {{"tw.sdb", "link.sdb"}, 2, {{1, 0, 1, true}}},
      // The first tw's second copy is lost as the second tw's is: one repeat.
      {{"tw.sdb", "tw.sdb", "other.sdb"}, 1, {{1, 0, 1, false}}},
      {{"tw.sdb", "link.sdb", "other.sdb"}, 1, {{1, 0, 1, false}}},
  };
  for (const auto& c : cases) {
    LoadOrderMerge merge;
    ASSERT_FALSE(merge.run(env, c.paths));
    EXPECT_TRUE(merge.model().conflicts.empty()) << c.paths.size();
    EXPECT_EQ(merge.model().identicalDuplicates, c.identical);
    std::vector<std::tuple<int32_t, int32_t, int32_t, bool>> repeats;
    for (const Repeat& r : merge.model().repeats) repeats.emplace_back(r.input, r.keptString, r.laterString, r.stands);
    EXPECT_EQ(repeats, c.repeats);
  }
}

// How many blocks would hold more than they can at step `step` of the
// chain: the file's strings, and the names of the step before that it lacks.
int overflowing(MemoryEnv& env, int step) {
  const DatabaseRead below = readWhole(env, step == 1 ? "db0" : numbered("t", step - 1));
  const DatabaseRead above = readWhole(env, numbered("db", step));
  std::map<int32_t, std::set<std::string>> names, added;
  std::map<int32_t, std::size_t> held;
  for (const StringRead& s : above.strings) ++held[s.block], names[s.block].insert(s.name);
  for (const StringRead& s : below.strings)
    if (!names[s.block].count(s.name)) added[s.block].insert(s.name);
  int count = 0;
  for (int32_t block = 0; block < kBlockCount; ++block)
    count += held[block] + added[block].size() > static_cast<std::size_t>(kSlotsPerBlock);
  return count;
}

// Blocks near full, names repeated within a file: a step of the chain may
// overflow where the end of it would not (a file's many copies of one name
// hold slots that the next file's single copy gives back), and the merge
// fails at that step, as the chain does. Where several blocks overflow at
// once, the one named is the one the chain names.
TEST(LoadOrder, OverflowsAtTheStepChainedRunsOverflowAt) {
  std::mt19937 rng(33);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  int failed = 0, merged = 0, earlyStep = 0, severalFull = 0;
  for (int round = 0; round < 60; ++round) {
    const int count = 3 + round % 3;
    MemoryEnv env;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      std::vector<Block> blocks;
      int ids[] = {0, 1, 2};
      std::shuffle(std::begin(ids), std::end(ids), rng);
      for (int b = pick(1, 3); b > 0; --b) {
        std::vector<Str> strings;
        const int copies = pick(0, 1) ? pick(1200, 1999) : 1;  // copies of one name
        for (int c = 0; c < copies; ++c) strings.push_back(Str("same", std::string(static_cast<std::size_t>(pick(0, 2)), 'x')));
        for (int n = pick(50, 700); n > 0; --n) strings.push_back(Str(numbered("n", pick(0, 1100))));
        if (strings.size() > static_cast<std::size_t>(kSlotsPerBlock)) strings.erase(strings.begin() + kSlotsPerBlock, strings.end());
        blocks.emplace_back(ids[b - 1], strings);
      }
      paths.push_back(numbered("db", i));
      env.files[paths.back()] = Database(blocks).encode();
    }
    std::string expected, said;
    int failedAt = -1;
    const int code = chained(env, count, expected, &failedAt, &said);
    LoadOrderMerge merge;
    const std::optional<MergeFailure> failure = merge.run(env, paths);
    ASSERT_EQ(failure.has_value(), code != 0) << "round " << round;
    if (failure) {
      EXPECT_EQ(static_cast<int>(exitCodeOf(failure->fault)), code) << "round " << round;
      EXPECT_EQ(failure->input, failedAt) << "round " << round;
      // "Too many strings in block N of file ...!"
      const std::size_t at = said.find("block ");
      ASSERT_NE(at, std::string::npos) << said;
      EXPECT_EQ(failure->fault.block, std::stoi(said.substr(at + 6))) << "round " << round << ": " << said;
      ++failed;
      severalFull += overflowing(env, failedAt) > 1;
      if (failedAt < count - 1) ++earlyStep;
    } else {
      EXPECT_EQ(written(merge), expected) << "round " << round;
      ++merged;
    }
  }
  EXPECT_GT(merged, 5);
  EXPECT_GT(earlyStep, 5) << "some rounds should overflow before the last step";
  EXPECT_GT(severalFull, 5) << "some rounds should overflow several blocks at once";
}

TEST(LoadOrder, FailuresNameTheirInput) {
  std::vector<Str> full;
  for (int i = 0; i < kSlotsPerBlock; ++i) full.push_back(Str(numbered("s", i)));
  MemoryEnv env;
  env.files["ok"] = Database{{Block(1, {Str("x")})}}.encode();
  env.files["broken"] = std::string(1, 0x02);
  env.files["full"] = Database{{Block(1, full)}}.encode();
  struct Case {
    std::vector<std::string> paths;
    Fault::Kind kind;
    int32_t input;
  };
  const Case cases[] = {
      {{"broken", "ok"}, Fault::Kind::kWrongFormat, 0},
      {{"ok", "broken"}, Fault::Kind::kWrongFormat, 1},  // the foreground is read first
      {{"ok", "ok", "missing"}, Fault::Kind::kCannotOpen, 2},
      {{"ok", "ok", "full"}, Fault::Kind::kMergeOverflow, 2},  // x does not fit under it
      {{"ok", "full"}, Fault::Kind::kMergeOverflow, 1},        // the same at the first step
      {{"full", "ok", "ok"}, Fault::Kind::kMergeOverflow, 1},
  };
  for (const Case& c : cases) {
    LoadOrderMerge merge;
    std::optional<MergeFailure> failure = merge.run(env, c.paths);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->fault.kind, c.kind);
    EXPECT_EQ(failure->input, c.input);
    EXPECT_EQ(failure->fault.path, c.paths[static_cast<std::size_t>(c.input)]);
  }
}

}  // namespace
}  // namespace tessivar
