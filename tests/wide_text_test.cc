/*
 * Checks that utf8FromWide and wideFromUtf8 carry each listed text across unchanged in both
 * directions. A lone surrogate has no proper UTF-8 form, yet it must still survive the round trip:
 * it is written as a three-byte sequence and read back as the same code unit. Malformed UTF-8 is
 * decoded with U+FFFD in place of each rejected sequence.
 */
#include "system/wide_text.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace tessivar {
namespace {

struct Conversion {
  const char* what;
  std::u16string wide;
  std::string utf8;
};

class WideText : public ::testing::TestWithParam<Conversion> {};

TEST_P(WideText, ConvertsBothWaysUnchanged) {
  const Conversion& c = GetParam();
  EXPECT_EQ(utf8FromWide(c.wide), c.utf8);
  EXPECT_EQ(wideFromUtf8(c.utf8), c.wide);
}

// The lone-high-surrogate row splits its literal before "b" because a hex escape takes every hex
// digit after it, so \xBDb would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Names, WideText,
    ::testing::Values(Conversion{"ASCII", u"C:\\Mods\\spells.sdb", "C:\\Mods\\spells.sdb"},
                      Conversion{"two bytes", u"caf\u00e9", "caf\xC3\xA9"},
                      Conversion{"three bytes", u"\u546a\u6587", "\xE5\x91\xAA\xE6\x96\x87"},
                      Conversion{"a surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
                      Conversion{"a lone high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'},
                                 "a\xED\xA0\xBD" "b"},
                      Conversion{"a lone low surrogate at the end", std::u16string{u'a', char16_t(0xDE00)},
                                 "a\xED\xB8\x80"},
                      Conversion{"the highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"}),
    testing::caseName<Conversion>);

// An overlong two-byte slash costs two replacements, but an overlong three-byte one costs only
// one, so any change to how the decoder resumes after a bad byte must keep both counts.
TEST(WideTextDecoding, BytesOfNoSequenceBecomeReplacementCharacters) {
  const struct {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"a\x80z", u"a\uFFFDz"},         // a stray continuation byte
      {"\xC3", u"\uFFFD"},             // cut off at the end
      {"\xC3z", u"\uFFFDz"},           // cut off by another character
      {"\xC0\xAF", u"\uFFFD\uFFFD"},   // an overlong slash
      {"\xE0\x80\xAF", u"\uFFFD"},     // overlong in three bytes
      {"\xF4\x90\x80\x80", u"\uFFFD"}, // past U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  // PrintToString shows the failing input with its bytes escaped, since the raw bytes may not
  // print.
  for (const auto& c : cases) EXPECT_EQ(wideFromUtf8(c.utf8), c.wide) << ::testing::PrintToString(c.utf8);
}

}  // namespace
}  // namespace tessivar
