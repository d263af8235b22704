#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tessivar
