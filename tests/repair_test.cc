/*
 * Tests repairDatabase, which reads the database "db" and collects a list of changes and a string
 * order that writeDatabaseFile then writes as "out". A table of hand-made faults checks that each
 * fault gives exactly one change of its kind and mends into the sound file. Generated odd
 * databases check that the result passes checkDatabase apart from empty names, keeps the first
 * copy of every named string, and is left alone by a second repair. A truncated file must be
 * refused with the same fault kind checkDatabase reports.
 */
#include "core/repair.h"

#include <gtest/gtest.h>

#include <map>

#include "core/database_check.h"
#include "core/database_writer.h"
#include "testing/database_builder.h"
#include "testing/memory_env.h"
#include "testing/odd_databases.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;
using Kind = RepairChange::Kind;

// Repairs "db" into "out"; the changes' kinds.
std::vector<Kind> repaired(MemoryEnv& env, bool keepRepeats = false) {
  Repair repair;
  // Both calls return an optional fault, so EXPECT_FALSE asserts that each succeeded.
  EXPECT_FALSE(repairDatabase(env, "db", keepRepeats, sharedTable(), repair));
  EXPECT_FALSE(writeDatabaseFile(env, sharedTable(), "out", repair.order));
  std::vector<Kind> kinds;
  for (const RepairChange& c : repair.changes) kinds.push_back(c.kind);
  return kinds;
}

std::string withField(std::string file, std::size_t at, std::initializer_list<int> field) {
  // Exactly field.size() bytes are replaced, so the field is overwritten in place and the file
  // keeps its length.
  return file.replace(at, field.size(), bytes(field));
}

TEST(Repair, MendsEachFindingAndNothingElse) {
  const std::string sound = Database({Block(5, {Str("b"), Str("a")}), Block(2, {Str("c", "tail")})}).encode();
  struct Case {
    const char* what;
    std::string file;
    bool keepRepeats;
    std::vector<Kind> changes;
    std::string expected;
  };
  // Each case gives the file, whether repeated names stay, the expected change kinds and the
  // expected output bytes. Every faulty file either mends into sound or, where nothing needs
  // mending, stays byte for byte.
  const Case cases[] = {
      {"a sound file", sound, false, {}, sound},
      {"an even database size field", withField(sound, 1, {2 * 32, 0, 0, 0}), false, {Kind::kDatabaseSize}, sound},
      {"a block size field that stops inside its last string", withField(sound, 6, {2 * 7 + 1, 0, 0, 0}), false,
       {Kind::kBlockSize}, sound},
      {"a string's odd short-form field", Database({Block(5, {Str("b").sizeField(bytes({0x09})), Str("a")}),
                                                    Block(2, {Str("c", "tail")})})
                                              .encode(),
       false, {Kind::kStringSize}, sound},
      {"a later copy of a name", Database({Block(5, {Str("b"), Str("a"), Str("b", "again")}),
                                           Block(2, {Str("c", "tail")})})
                                     .encode(),
       false, {Kind::kRepeatedName}, sound},
      {"a later copy of a name, kept as asked",
       Database({Block(5, {Str("b"), Str("a"), Str("b", "again")}), Block(2, {Str("c", "tail")})}).encode(), true, {},
       Database({Block(5, {Str("b"), Str("a"), Str("b", "again")}), Block(2, {Str("c", "tail")})}).encode()},
      {"a Block_ID met again", Database({Block(5, {Str("b")}), Block(2, {Str("c", "tail")}), Block(5, {Str("a")})}).encode(),
       false, {Kind::kRepeatedBlock}, sound},
      {"bytes after the end", sound + "\r\n", false, {Kind::kTrailingBytes}, sound},
      {"strings without a name stay", Database({Block(0, {Str(""), Str("")})}).encode(), false, {},
       Database({Block(0, {Str(""), Str("")})}).encode()},
  };
  for (const Case& c : cases) {
    MemoryEnv env;
    env.files["db"] = c.file;
    EXPECT_EQ(repaired(env, c.keepRepeats), c.changes) << c.what;
    EXPECT_EQ(env.files["out"], c.expected) << c.what;
  }
}

// A database's named strings as a background merge reads them: the first
// copy of each name per block, with its payload.
std::map<std::pair<int32_t, std::string>, std::string> firstCopies(MemoryEnv& env, const std::string& path) {
  std::map<std::pair<int32_t, std::string>, std::string> out;
  for (const StringRead& s : readWhole(env, path).strings)
    if (!s.name.empty()) out.emplace(std::make_pair(s.block, s.name), s.payload);
  return out;
}

TEST(Repair, LeavesAFileCheckFindsNothingInThatKeepsWhatAMergeKeeps) {
  // The callback runs on each accepted odd database, and the count it returns must be over 300.
  const int tried = forAcceptedOddDatabases(11, 400, [](MemoryEnv& env, int i) {
    repaired(env);
    for (const Warning& w : checkDatabase(env, "out").warnings)
      EXPECT_EQ(w.kind, Warning::Kind::kEmptyName) << "database " << i << ": " << static_cast<int>(w.kind);
    // Repair must not change which payload a background merge would read for any name.
    EXPECT_EQ(firstCopies(env, "out"), firstCopies(env, "db")) << "database " << i;
    // Mended once is mended: a second repair changes nothing.
    env.files["db"] = env.files["out"];
    EXPECT_EQ(repaired(env), std::vector<Kind>{}) << "database " << i;
    EXPECT_EQ(env.files["out"], env.files["db"]);
  });
  EXPECT_GT(tried, 300);
}

TEST(Repair, RefusesAFileItCannotReadToItsEnd) {
  MemoryEnv env;
  // The file is cut to 20 bytes, so it cannot be read to its end.
  env.files["db"] = Database({Block(3, {Str("abc")})}).encode().substr(0, 20);
  Repair repair;
  std::optional<Fault> fault = repairDatabase(env, "db", false, sharedTable(), repair);
  ASSERT_TRUE(fault);
  // The refusal must name the same fault kind that checkDatabase finds in the same file.
  EXPECT_EQ(fault->kind, checkDatabase(env, "db").fault->kind);
}

}  // namespace
}  // namespace tessivar
