#include "core/coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tessivar {
namespace {

TEST(IntegerRoutines, Quotient) {
  EXPECT_EQ(intQuotient(7, 2), 3);
  EXPECT_EQ(intQuotient(1, 2), 0);
  EXPECT_EQ(intQuotient(-1, 2), 0);
  EXPECT_EQ(intQuotient(-7, 2), 0);
  EXPECT_EQ(intQuotient(9, 0), 0);
  EXPECT_EQ(intQuotient(INT32_MAX, 2), 1073741823);
}

TEST(LongForm, Decoding) {
  struct Case {
    int b0, b1, b2, b3;
    int32_t size;
  };
  const Case cases[] = {
      {0x1B, 0x00, 0x00, 0x00, 13},
      {0x1A, 0x00, 0x00, 0x00, 13},  // even values decode too
      {0xFF, 0xFF, 0xFF, 0x7F, 1073741823},
      {0x00, 0x00, 0x00, 0x80, 0},   // negative
      {0xFF, 0xFF, 0xFF, 0xFF, 0},
      {0x1B, -1, -1, -1, 0},         // file ends after the first byte
      {0xFF, 0xFF, 0xFF, -1, 0},     // ... or before the last
      {0x91, 0x01, 0x00, 0x00, 200},
      {0x02, 0x00, 0x00, 0x00, 1},   // the value equal to the divisor
      {0x01, 0x00, 0x00, 0x00, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodeLongForm(c.b0, c.b1, c.b2, c.b3), c.size) << c.b0 << " " << c.b1 << " " << c.b2 << " " << c.b3;
}

TEST(ShortForm, Decoding) {
  EXPECT_EQ(decodeShortForm(0x0C), 6);
  EXPECT_EQ(decodeShortForm(0x0D), 6);
  EXPECT_EQ(decodeShortForm(0xFF), 127);
}

TEST(IsShortForm, DecidesFromBytesTwoToFour) {
  EXPECT_TRUE(isShortForm(0x00, 0x05, 0x00));
  EXPECT_TRUE(isShortForm(0x01, 0x02, 0x00));
  EXPECT_TRUE(isShortForm(0x01, 0x00, 0x41));
  EXPECT_FALSE(isShortForm(0x01, 0x00, 0x00));
}

TEST(SizeValue, EncodesLeastSignificantFirstAndRefusesNegatives) {
  uint8_t out[4];
  encodeSizeValue(459, out);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0xCB, 0x01, 0x00, 0x00}));
  encodeSizeValue(80000101, out);
  EXPECT_EQ(joinLongForm(out[0], out[1], out[2], out[3]), 80000101);
  encodeSizeValue(-3, out);
  EXPECT_NE(joinLongForm(out[0], out[1], out[2], out[3]), -3);
  EXPECT_EQ(sizeValueOf(224), 449);
}

TEST(StringLayout, BothFormsAndTheirNames) {
  // Short form, size 6: 01 0C 00 00 'a' 'b' 'c' 00
  const uint8_t shortString[] = {0x01, 0x0C, 0x00, 0x00, 'a', 'b', 'c', 0x00};
  StringLayout s = layoutOf(shortString);
  EXPECT_TRUE(s.shortForm);
  EXPECT_EQ(s.size, 6);
  EXPECT_EQ(s.length, 8);
  EXPECT_EQ(nameInString(shortString, s), "abc");

  // Long form, size 128: SizeField 01 01 00 00
  uint8_t longString[133] = {0x01, 0x01, 0x01, 0x00, 0x00, 0x07, 0x08, 'x', 'y', 0x00};
  StringLayout l = layoutOf(longString);
  EXPECT_FALSE(l.shortForm);
  EXPECT_EQ(l.size, 128);
  EXPECT_EQ(l.length, 133);
  EXPECT_EQ(nameInString(longString, l), "xy");

  // The 0x00 must lie inside the string: here it would be byte 8 of 8.
  const uint8_t cut[] = {0x01, 0x0C, 0x00, 0x00, 'a', 'b', 'c', 'd', 0x00};
  EXPECT_FALSE(nameInString(cut, layoutOf(cut)).has_value());
  // A short-form string of size 2 ends before its name position.
  const uint8_t tiny[] = {0x01, 0x04, 0x00, 0x00, 0x00};
  EXPECT_FALSE(nameInString(tiny, layoutOf(tiny)).has_value());
}

// A name ends at the first 0x00 of its string, found a word at a time: the
// same end as memchr's for every span and every place of the 0x00, or none.
TEST(StringLayout, ANameEndsWhereMemchrFindsItsZero) {
  for (int32_t span = 0; span <= 40; ++span)
    for (int32_t zero = -1; zero < span; ++zero) {
      std::vector<uint8_t> string(static_cast<std::size_t>(kLongNamePos + span) + 8, 0xEE);
      for (int32_t i = 0; i < span; ++i) string[static_cast<std::size_t>(kLongNamePos + i)] = static_cast<uint8_t>('a' + i % 26);
      if (zero >= 0) string[static_cast<std::size_t>(kLongNamePos + zero)] = 0;
      // Bytes past the string's end may be read, never taken as its name's.
      string[static_cast<std::size_t>(kLongNamePos + span)] = 0;
      const StringLayout layout{false, span + 2, kLongNamePos + span, kLongNamePos};
      const uint8_t* name = string.data() + kLongNamePos;
      const void* found = std::memchr(name, 0, static_cast<std::size_t>(span));
      const std::optional<std::string_view> got = nameInString(string.data(), layout);
      if (found == nullptr) {
        EXPECT_FALSE(got.has_value()) << span << " " << zero;
      } else {
        ASSERT_TRUE(got.has_value()) << span << " " << zero;
        EXPECT_EQ(got->size(), static_cast<std::size_t>(static_cast<const uint8_t*>(found) - name)) << span << " " << zero;
        EXPECT_EQ(static_cast<const void*>(got->data()), static_cast<const void*>(name));
      }
    }
}

// The run a text writer copies as it is, found eight bytes at a time: the
// same as a byte-by-byte look for every length past two words and every
// byte at every place, for each way the writers ask.
TEST(PlainRun, EndsAtTheFirstByteThatNeedsAnEscape) {
  const struct {
    uint8_t low, high;
    char a, b;
  } asks[] = {{0x20, 0x80, '"', '\\'}, {0, 0x80, '\\', '\\'}, {0x20, 0x7F, '"', '\\'}};
  for (const auto& ask : asks)
    for (std::size_t length = 0; length <= 19; ++length)
      for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); ++at)
        for (int byte = 0; byte < 256; ++byte) {
          std::string text(length, 'a');
          if (length > 0) text[at] = static_cast<char>(byte);
          for (std::size_t from : {std::size_t{0}, std::min<std::size_t>(1, length)}) {
            std::size_t end = from;
            while (end < text.size() && static_cast<uint8_t>(text[end]) >= ask.low &&
                   static_cast<uint8_t>(text[end]) < ask.high && text[end] != ask.a && text[end] != ask.b)
              ++end;
            ASSERT_EQ(plainRunLength(text, from, ask.low, ask.high, ask.a, ask.b), end - from)
                << "length " << length << ", byte " << byte << " at " << at << ", from " << from;
          }
        }
}

}  // namespace
}  // namespace tessivar
