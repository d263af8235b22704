#include "core/name_occurrences.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "testing/database_builder.h"

namespace tessivar {
namespace {

using testing::numbered;

// Each string is told which copy of its name in its block it is, over many
// names (the table grows many times), in both blocks apart, against a plain
// count.
TEST(NameOccurrences, CountsEachNamesCopiesPerBlock) {
  NameOccurrences occurrences;
  std::map<std::pair<int32_t, std::string>, int32_t> expected;
  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) {
    const int32_t block = static_cast<int32_t>(random() % 2) * 7;
    const std::string name = numbered("n", static_cast<int>(random() % 5000));
    const int32_t before = expected[std::make_pair(block, name)]++;
    ASSERT_EQ(occurrences.count(block, name), before) << name << " in block " << block;
  }
  EXPECT_EQ(occurrences.count(3, ""), 0);
  EXPECT_EQ(occurrences.count(3, ""), 1);
}

}  // namespace
}  // namespace tessivar
