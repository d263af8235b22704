#include "core/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/name_decoder.h"
#include "core/utf8.h"
#include "system/code_pages.h"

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

TEST(Messages, DiffersNoteCountsBytesAndSaysWhoseVersion) {
  EXPECT_EQ(differsNote(1, ""), " (1 byte differs)");
  EXPECT_EQ(differsNote(0, ""), " (0 bytes differ)");
  EXPECT_EQ(differsNote(999, ""), " (999 bytes differ)");
  EXPECT_EQ(differsNote(1990, "mod1.sdb"), " (1,990 bytes differ from mod1.sdb's)");
}

// Numbers are written without the C library: every digit count, and the
// ends of the range, as std::to_string writes them, and grouped by
// thousands.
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
    // Grouped: a comma before every three digits from the right.
    std::string grouped = std::to_string(v);
    for (std::size_t at = grouped.size(); at > 3 && grouped[at - 4] != '-'; at -= 3) grouped.insert(at - 3, ",");
    EXPECT_EQ(groupedNumber(v), grouped);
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

// Reads UTF-8 as a code page would read its own bytes: each character its
// code point, each byte that begins none as undecoded.
class Utf8Decoder final : public NameDecoder {
 public:
  std::vector<uint32_t> decode(std::string_view bytes) const override {
    std::vector<uint32_t> points;
    for (std::size_t i = 0; i < bytes.size();) {
      const auto [point, length] = decodeUtf8(bytes, i);
      points.push_back(length == 0 ? kUndecoded + static_cast<unsigned char>(bytes[i]) : point);
      i += length == 0 ? 1 : length;
    }
    return points;
  }
};

std::string utf8Of(uint32_t point) {
  std::string out;
  appendUtf8(out, point);
  return out;
}

// The text between an "a" and a "b", to show it in the midst of others.
std::string between(const std::string& text) {
  std::string out = "a";
  out.append(text);
  out.push_back('b');
  return out;
}

std::string hexEscape(uint32_t value, int digits) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = digits == 2 ? "\\x" : "\\u";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
  return out;
}

// Every control (C0, DEL, C1) shows as \xNN, and every mark that turns text
// or shows as nothing as \uNNNN, in a path, in a decoded name and, for the
// bytes, in a name shown without a code page; every other character of
// the ranges around them shows as it is.
TEST(Messages, ControlsAndInvisibleMarksAreEscapedWhereverTheyShow) {
  const std::vector<uint32_t> marks = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D,
                                       0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};
  std::vector<uint32_t> points;
  for (uint32_t p = 0; p < 0x300; ++p) points.push_back(p);
  for (uint32_t p = 0x600; p < 0x700; ++p) points.push_back(p);
  for (uint32_t p = 0x2000; p < 0x2100; ++p) points.push_back(p);
  for (uint32_t p = 0xFE00; p < 0x10000; ++p) points.push_back(p);
  const Utf8Decoder decoder;
  for (const uint32_t p : points) {
    if (p >= 0xD800 && p < 0xE000) continue;
    const bool control = p < 0x20 || (p >= 0x7F && p < 0xA0);
    const bool mark = std::find(marks.begin(), marks.end(), p) != marks.end();
    const std::string typed = between(utf8Of(p));
    const std::string shown = control ? hexEscape(p, 2) : mark ? hexEscape(p, 4) : utf8Of(p);
    // A path is bytes: a control's each show.
    std::string pathShown = shown;
    if (control) {
      pathShown.clear();
      for (const char byte : utf8Of(p)) pathShown += hexEscape(static_cast<unsigned char>(byte), 2);
    }
    EXPECT_EQ(safePath(typed), between(pathShown)) << std::hex << p;
    const std::string inName = p == '"' || p == '\\' ? hexEscape(p, 2) : shown;
    EXPECT_EQ(readableName(typed, &decoder), between(inName)) << std::hex << p;
    EXPECT_EQ(quotedName(typed, &decoder), '"' + between(inName) + '"') << std::hex << p;
  }
  for (int byte = 0; byte < 256; ++byte) {
    const std::string raw(1, static_cast<char>(byte));
    const bool plain = byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
    EXPECT_EQ(escapedName(between(raw)), between(plain ? raw : hexEscape(byte, 2))) << byte;
  }
}

// A name is shown whole up to 60 characters, escapes and decoded
// characters each one, and cut after the 60th past that, with its length in
// bytes; a decoded name for JSON is never cut.
TEST(Messages, LongNamesAreCutAtSixtyCharactersWhateverTheyAreMadeOf) {
  const Utf8Decoder decoder;
  const struct {
    const char* what;
    std::string character;  // one shown character's bytes
    std::string shown;      // how it shows
    const NameDecoder* decoder;
  } kinds[] = {
      {"ASCII", "n", "n", nullptr},
      {"an escaped byte", "\x01", "\\x01", nullptr},
      {"decoded", "\xC3\xA9", "\xC3\xA9", &decoder},
      {"a mark", "\xE2\x80\xAE", "\\u202e", &decoder},
      {"undecoded", "\xFF", "\\xff", &decoder},
  };
  for (const auto& k : kinds) {
    for (std::size_t length = 0; length <= 130; ++length) {
      std::string name, whole;
      for (std::size_t i = 0; i < length; ++i) name += k.character, whole += k.shown;
      std::string expected = "\"" + whole + "\"";
      if (length > kShownNameLength) {
        std::string cut;
        for (std::size_t i = 0; i < kShownNameLength; ++i) cut += k.shown;
        expected = "\"" + cut + "...\" (" + groupedNumber(static_cast<int64_t>(name.size())) + " bytes)";
      }
      EXPECT_EQ(quotedName(name, k.decoder), expected) << k.what << ", " << length;
      EXPECT_EQ(readableName(name, k.decoder), whole) << k.what << ", " << length;
      if (k.decoder != nullptr && k.shown != "\\u202e") {
        EXPECT_EQ(decodedName(name, *k.decoder), whole) << k.what << ", " << length;
      }
    }
  }
}

// Each encoding offered reads bytes that only it reads so, by each of its
// names: a code page opened as another shows other text.
TEST(CodePages, EachEncodingReadsWhatOnlyItReadsThatWay) {
  const struct {
    std::vector<const char*> names;
    std::string bytes, text;
  } cases[] = {
      {{"cp1252", "windows-1252", "CP1252"}, "\x80\x9f\xe8", "\xE2\x82\xAC\xC5\xB8\xC3\xA8"},     // €Ÿè
      {{"cp1251", "windows-1251"}, "\xc0\xff\x80", "\xD0\x90\xD1\x8F\xD0\x82"},                    // АяЂ
      {{"cp1250", "windows-1250"}, "\x8a\xe8\xa5", "\xC5\xA0\xC4\x8D\xC4\x84"},                    // ŠčĄ
      {{"cp932", "shift_jis", "sjis"}, "\x82\xa0\xb1", "\xE3\x81\x82\xEF\xBD\xB1"},                // あｱ
      {{"cp936", "gbk"}, "\xc4\xe3\x80", "\xE4\xBD\xA0\xE2\x82\xAC"},                              // 你€
      {{"utf-8", "utf8", "cp65001"}, "\xe2\x82\xac\xc3\xa8", "\xE2\x82\xAC\xC3\xA8"},              // €è
  };
  for (const auto& c : cases) {
    for (const char* name : c.names) {
      const auto decoder = openNameDecoder(name);
      ASSERT_TRUE(decoder) << name;
      EXPECT_EQ(decodedName(c.bytes, *decoder), c.text) << name;
    }
    for (const auto& other : cases) {
      if (&other == &c) continue;
      EXPECT_NE(decodedName(c.bytes, *openNameDecoder(other.names[0])), c.text) << c.names[0] << " as " << other.names[0];
    }
  }
}

}  // namespace
}  // namespace tessivar
