#include "core/fingerprint.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/name_occurrences.h"

namespace tessivar {
namespace {

// The key 00 01 .. 0f, as the published test vectors of SipHash use it.
Fingerprinter referenceKey() { return Fingerprinter(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull); }

std::string bytesOf(const Fingerprint& f) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>(f.low >> (8 * i));
  for (int i = 0; i < 8; ++i) out += static_cast<char>(f.high >> (8 * i));
  return out;
}

TEST(Fingerprint, IsSipHash128) {
  EXPECT_EQ(bytesOf(referenceKey()("")),
            std::string("\xa3\x81\x7f\x04\xba\x25\xa8\xe6\x6d\xf6\x72\x14\xc7\x55\x02\x93", 16));
}

TEST(Fingerprint, TellsApartWhatDiffersAnywhereAndDependsOnTheKey) {
  const Fingerprinter f = referenceKey();
  std::set<Fingerprint> seen;
  const std::string base(40, 'a');
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string changed = base;
    changed[i] = 'b';
    seen.insert(f(changed));
  }
  for (std::size_t n = 0; n <= 17; ++n) seen.insert(f(std::string(n, '\0')));  // lengths alone differ
  EXPECT_EQ(seen.size(), 40u + 18u);
  EXPECT_NE(Fingerprinter(1, 2)("spell"), Fingerprinter(1, 3)("spell"));
  EXPECT_EQ(f("spell"), referenceKey()("spell"));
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
