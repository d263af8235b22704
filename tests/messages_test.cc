#include "core/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/name_decoder.h"

namespace tessivar {
namespace {

// Reads bytes as Latin-1 plus the few marks below, as a code page would.
class MarksDecoder final : public NameDecoder {
 public:
  std::vector<uint32_t> decode(std::string_view bytes) const override {
    std::vector<uint32_t> points;
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      points.push_back(b == '<' ? 0x202E : b == '~' ? 0xFEFF : b == '^' ? 0x200F : b);
    }
    return points;
  }
};

// The marks that change how text reads, and the byte-order mark that shows
// as nothing, never reach a terminal or a page as they are.
TEST(Messages, InvisibleMarksShowAsTheirNumbers) {
  const struct {
    std::string path, shown;
  } paths[] = {
      {"mods/\xEF\xBB\xBF" "base.sdb", "mods/\\ufeffbase.sdb"},
      {"a\xE2\x80\xAEgpj.sdb", "a\\u202egpj.sdb"},
      {"\xE2\x80\x8F" "x", "\\u200fx"},
      {"caf\xC3\xA9 \xE5\x91\xAA.sdb", "caf\xC3\xA9 \xE5\x91\xAA.sdb"},  // what is not a mark stays
  };
  for (const auto& p : paths) EXPECT_EQ(safePath(p.path), p.shown) << p.shown;
  const MarksDecoder decoder;
  EXPECT_EQ(readableName("a<b~c^d\xE9", &decoder), "a\\u202eb\\ufeffc\\u200fd\xC3\xA9");
}

// Numbers are written without the C library: every digit count, and the
// ends of the range, as std::to_string writes them.
TEST(Messages, NumbersReadAsToString) {
  std::vector<int64_t> values = {0, INT64_MAX, INT64_MIN, -1};
  for (int64_t power = 1; power <= INT64_MAX / 10; power *= 10)
    for (int64_t v : {power - 1, power, power + 1, -power}) values.push_back(v);
  values.push_back(int64_t{UINT32_MAX});
  values.push_back(int64_t{UINT32_MAX} + 1);
  for (int64_t v : values) {
    std::string written = "x";
    appendNumber(written, v);
    EXPECT_EQ(written, "x" + std::to_string(v));
  }
}

// Names are checked eight bytes at a time for what needs an escape: the
// answer is a plain byte-by-byte look's for every length up to past two
// words and every byte at every place.
TEST(Messages, ANameShownAsItIsNeedsNoEscapeAnywhere) {
  auto plain = [](std::string_view bytes) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
  };
  for (std::size_t length = 0; length <= 20; ++length)
    for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); ++at)
      for (int byte = 0; byte < 256; ++byte) {
        std::string name(length, 'a');
        if (length > 0) name[at] = static_cast<char>(byte);
        ASSERT_EQ(shownAsIs(name), plain(name)) << "length " << length << ", byte " << byte << " at " << at;
        // And a name shown as it is reads the same as the escaping it skips.
        if (plain(name)) {
          EXPECT_EQ(quotedName(name, nullptr), "\"" + name + "\"");
        }
      }
}

}  // namespace
}  // namespace tessivar
