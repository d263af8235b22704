// Reading UTF-8 one sequence at a time, strictly: no overlong forms, no
// surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace tessivar {

// How many bytes the sequence a byte starts takes: 1 to 4, or 0 for a byte
// that starts none.
inline std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether a code point is one half of a UTF-16 surrogate pair.
inline bool isSurrogate(uint32_t point) { return point >= 0xD800 && point <= 0xDFFF; }

// The code point of the sequence at text[i], and its length in bytes; a
// length of 0 when no valid sequence starts there. Surrogates are no valid
// UTF-8, but Windows names may hold them alone: allowSurrogates reads
// their three bytes too (WTF-8), as the file names' form here.
inline std::pair<uint32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t i,
                                                   bool allowSurrogates = false) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const std::size_t length = utf8SequenceLength(lead);
  if (length == 1) return {lead, 1};
  if (length == 0 || i + length > text.size()) return {0, 0};
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  uint32_t point = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
    point = (point << 6) | (byte(i + k) & 0x3Fu);
  }
  if (point < kLeast[length] || point > 0x10FFFF || (isSurrogate(point) && !allowSurrogates)) return {0, 0};
  return {point, length};
}

// Appends the code point (at most U+10FFFF) as UTF-8.
template <typename String>
void appendUtf8(String& out, uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace tessivar
