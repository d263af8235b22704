// The largest database the table holds: 10 blocks of 2000 strings of 2000
// bytes, the most a slot takes.
#include <gtest/gtest.h>

#include "testing/database_builder.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// A string of exactly 2000 bytes on disk (long form, size 1995).
Str largest(int block, int i) {
  std::string name = numbered(numbered("spell ", block) + "/", i);
  char fill = static_cast<char>('A' + (block * 7 + i) % 26);
  return Str(name, std::string(1995 - 2 - name.size() - 1, fill));
}

std::string database(int from, int to) {
  std::vector<Block> blocks;
  for (int b = 0; b < 10; ++b) {
    std::vector<Str> strings;
    for (int i = from; i < to; ++i) strings.push_back(largest(b, i));
    blocks.emplace_back(b, strings);
  }
  return Database(blocks).encode();
}

TEST(Limits, MaximalDatabaseMergesExactly) {
  ASSERT_EQ(largest(9, 1999).encode().size(), 2000u);
  MemoryEnv env;
  env.files["fore"] = database(0, 1000);
  env.files["back"] = database(0, 2000);  // half shared, half new
  RunResult r = runInMemory(env, {"back", "fore", "out"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "Done. :)\n");

  const std::string& out = env.files["out"];
  const std::string expected = database(0, 2000);
  ASSERT_EQ(out.size(), 15u + 10u * (5u + 2000u * 2000u));
  // Database size value 2 x 40,000,050 + 1, block size value 2 x 4,000,000 + 1.
  EXPECT_EQ(out.substr(0, 10), bytes({0x01, 0x65, 0xB4, 0xC4, 0x04, 0x00, 0x01, 0x12, 0x7A, 0x00}));
  EXPECT_TRUE(out == expected);

  // A full table cannot take one more string.
  env.files["more"] = Database{{Block(4, {Str("one more")})}}.encode();
  RunResult full = runInMemory(env, {"more", "out", "out2"});
  EXPECT_EQ(full.code, 4);
  EXPECT_EQ(full.out, "Too many strings in block 4 of file more!\nExit code: 004\n");
}

}  // namespace
}  // namespace tessivar
