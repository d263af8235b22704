#include "core/fingerprint.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/name_occurrences.h"

namespace tessivar {
namespace {

// A name changed in any one byte, or in length alone, has another
// fingerprint; another key gives others.
TEST(Fingerprint, TellsApartWhatDiffersAnywhereAndDependsOnTheKey) {
  const Fingerprinter f(7);
  std::set<Fingerprint> seen;
  const std::string base(40, 'a');
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string changed = base;
    changed[i] = 'b';
    seen.insert(f(changed));
  }
  for (std::size_t n = 0; n <= 17; ++n) seen.insert(f(std::string(n, '\0')));  // lengths alone differ
  EXPECT_EQ(seen.size(), 40u + 18u);
  EXPECT_NE(Fingerprinter(1)("spell"), Fingerprinter(2)("spell"));
  EXPECT_EQ(f("spell"), Fingerprinter(7)("spell"));
  EXPECT_NE(Fingerprinter()("spell"), Fingerprinter()("spell")) << "each run has its own key";
}

TEST(NameOccurrences, CountsEachNameByBlock) {
  NameOccurrences names;
  EXPECT_EQ(names.count(1, "Fire"), 0);
  EXPECT_EQ(names.count(2, "Fire"), 0);  // another block
  EXPECT_EQ(names.count(1, "Fire"), 1);
  EXPECT_EQ(names.count(1, "Fire "), 0);
  EXPECT_EQ(names.count(1, "Fire"), 2);
}

}  // namespace
}  // namespace tessivar
