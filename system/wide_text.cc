/*
 * Converts between UTF-16 and UTF-8, letting an unpaired surrogate pass either way as its own
 * three-byte form so names round-trip. Output is built unit by unit with appendUtf8 and
 * appendWide, and decoding asks decodeUtf8 to accept surrogate code points.
 */
#include "system/wide_text.h"

#include "core/utf8.h"

namespace tessivar {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void appendWide(std::u16string& out, uint32_t point) {
  if (point < 0x10000) {
    out.push_back(static_cast<char16_t>(point));
  } else {
    point -= 0x10000;
    // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D and its low ten
    // bits 0x200 give 0xDE00.
    out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
  }
}

}  // namespace

std::string utf8FromWide(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char32_t unit = wide[i];
    // Only a high surrogate directly followed by a low one joins into one code point; either half
    // alone is encoded by itself.
    if (isHighSurrogate(unit) && i + 1 < wide.size() && isLowSurrogate(wide[i + 1])) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, unit);  // a lone surrogate keeps its own three bytes
    }
  }
  return out;
}

std::u16string wideFromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto [point, length] = decodeUtf8(utf8, i, /*allowSurrogates=*/true);
    if (length != 0) {
      appendWide(out, point);
      i += length;
      continue;
    }
    // One replacement for the lead byte and the continuation bytes it took.
    out.push_back(kReplacement);
    const std::size_t wanted = utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
    std::size_t taken = 1;
    // Skips at most the continuation bytes the lead byte asks for, stopping at the first byte not
    // of the form 10xxxxxx or at the end; when wanted is 0 only the byte itself is skipped.
    while (wanted != 0 && taken < wanted && i + taken < utf8.size() &&
           (static_cast<unsigned char>(utf8[i + taken]) & 0xC0) == 0x80)
      ++taken;
    i += taken;
  }
  return out;
}

}  // namespace tessivar
