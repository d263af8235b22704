// Pure encode/decode helpers of the size fields and the string layout.
// All arithmetic is 32-bit two's complement with wrap-around, as the stored
// values are; it is done in unsigned types so that nothing overflows.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/format.h"

namespace tessivar {

// How often divisor can be taken from dividend while the rest is at least the
// divisor: the quotient for dividend >= 0 and divisor > 0, and 0 for every
// negative dividend. A divisor of 0 or less gives 0.
inline int32_t intQuotient(int32_t dividend, int32_t divisor) {
  if (divisor <= 0 || dividend < divisor) return 0;
  return dividend / divisor;
}

// Joins four values in file order (each a byte, or kEndOfFile) into the
// stored 32-bit value, the first one least significant.
inline int32_t joinLongForm(int b0, int b1, int b2, int b3) {
  uint32_t value = static_cast<uint32_t>(b0) + (static_cast<uint32_t>(b1) << 8) +
                   (static_cast<uint32_t>(b2) << 16) + (static_cast<uint32_t>(b3) << 24);
  return static_cast<int32_t>(value);
}

// The size a long-form field holds: its joined value halved, so 2n and 2n+1
// both give n; a negative value (a fourth byte of 0x80 or more, or a field cut
// off by the end of the file) gives 0.
inline int32_t decodeLongForm(int b0, int b1, int b2, int b3) {
  return intQuotient(joinLongForm(b0, b1, b2, b3), 2);
}

inline int32_t decodeShortForm(uint8_t sizeByte) { return sizeByte / 2; }

// Tells a string's form from its bytes 2, 3 and 4. In the long form these are
// the upper bytes of 2n+1, so byte 4 is 0 and byte 2 is not for any size a
// slot can hold; everything else is the short form.
inline bool isShortForm(uint8_t byte2, uint8_t byte3, uint8_t byte4) {
  return byte2 == 0x00 || byte3 == 0x02 || byte4 != 0x00;
}

// Splits a size value into the four bytes written, least significant first.
// A negative value gives four zero bytes, which do not join back to it: the
// caller compares joinLongForm of the result with the value before trusting it.
void encodeSizeValue(int32_t value, uint8_t out[4]);

// The long-form field value of a size: 2n + 1.
inline int32_t sizeValueOf(int32_t size) {
  return static_cast<int32_t>(2u * static_cast<uint32_t>(size) + 1u);
}

// The four bytes of the long-form field the writer writes for a size.
inline void encodeSize(int32_t size, uint8_t out[4]) { encodeSizeValue(sizeValueOf(size), out); }

// Whether four bytes of a long-form field are the ones the writer writes
// for a size.
inline bool isWrittenSizeField(const uint8_t* field, int64_t size) {
  uint8_t written[4];
  encodeSize(static_cast<int32_t>(size), written);
  return std::memcmp(field, written, 4) == 0;
}

// How many bytes from `from` on are none of: below `low`, `high` and above
// (high at most 0x80), `a` or `b`: the run a text writer can copy as it is.
// Eight bytes at a time, the last ones from a word that ends with them.
inline std::size_t plainRunLength(std::string_view text, std::size_t from, uint8_t low, uint8_t high, char a, char b) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto hasZero = [](uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  auto plainWord = [&](std::size_t at) {
    uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    return (((w - low * kOnes) | (w + (0x80 - high) * kOnes) | w) & kHigh) == 0 &&
           !hasZero(w ^ (static_cast<uint8_t>(a) * kOnes)) && !hasZero(w ^ (static_cast<uint8_t>(b) * kOnes));
  };
  std::size_t at = from;
  for (; at + 8 <= text.size(); at += 8)
    if (!plainWord(at)) break;
  if (at + 8 > text.size() && text.size() - from >= 8 && plainWord(text.size() - 8)) return text.size() - from;
  for (; at < text.size(); ++at) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte < low || byte >= high || text[at] == a || text[at] == b) break;
  }
  return at - from;
}

// Whether two runs of n bytes are the same. The page's C library compares
// byte by byte; there eight at a time is several times faster.
inline bool sameBytes(const void* a, const void* b, std::size_t n) {
#ifdef __EMSCRIPTEN__
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t u, v;
    std::memcpy(&u, x + i, 8);
    std::memcpy(&v, y + i, 8);
    if (u != v) return false;
  }
  for (; i < n; ++i)
    if (x[i] != y[i]) return false;
  return true;
#else
  return std::memcmp(a, b, n) == 0;
#endif
}

// The layout of one string, decided from its first five bytes.
struct StringLayout {
  bool shortForm;
  int32_t size;        // n, the payload length
  int32_t length;      // bytes on disk: 2 + n or 5 + n
  int32_t namePos;     // first byte of the string name
};

// head points at the string ID; bytes 1 to 4 must be present.
inline StringLayout layoutOf(const uint8_t* head) {
  StringLayout layout{};
  layout.shortForm = isShortForm(head[2], head[3], head[4]);
  int32_t payloadPos;
  if (layout.shortForm) {
    layout.size = decodeShortForm(head[1]);
    payloadPos = kShortPayloadPos;
    layout.namePos = kShortNamePos;
  } else {
    layout.size = decodeLongForm(head[1], head[2], head[3], head[4]);
    payloadPos = kLongPayloadPos;
    layout.namePos = kLongNamePos;
  }
  // size is at most 1,073,741,823, so this stays in range.
  layout.length = payloadPos + layout.size;
  return layout;
}

// The string name of a whole string: the bytes from the name position up to
// the first 0x00, which has to lie at or before the string's last byte.
// Without one the name never ends inside the string and there is none.
inline std::optional<std::string_view> nameInString(const uint8_t* string, const StringLayout& layout) {
  if (layout.namePos >= layout.length) return std::nullopt;
  const uint8_t* name = string + layout.namePos;
  const std::size_t span = static_cast<std::size_t>(layout.length - layout.namePos);
  // Short names end within their first 16 bytes: found eight bytes at a
  // time. The lowest byte flagged by (w - 0x01..) & ~w & 0x80.. is the
  // first 0x00; flags above it may be false, never below.
  std::size_t at = 0;
  for (; at < 16 && at + 8 <= span; at += 8) {
    uint64_t w;
    std::memcpy(&w, name + at, 8);
    if (const uint64_t zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull; zero != 0) {
      const std::size_t length = at + static_cast<std::size_t>(__builtin_ctzll(zero) / 8);
      return std::string_view(reinterpret_cast<const char*>(name), length);
    }
  }
  const void* nul = std::memchr(name + at, 0, span - at);
  if (nul == nullptr) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(name), static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - name));
}

}  // namespace tessivar
