/*
 * Computes a 128-bit keyed fingerprint of bytes. The state starts from the two key words mixed
 * with fixed constants. It absorbs each eight-byte little-endian word, then one final word holding
 * the tail bytes and the length, and squeezes twice for the two halves.
 */
#include "core/fingerprint.h"

#include <bit>
#include <cstring>
#include <random>

namespace tessivar {

namespace {

constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void absorb(uint64_t m) {
    v3 ^= m;
    round();
    round();
    v0 ^= m;
  }
  uint64_t squeeze() {
    for (int i = 0; i < 4; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

// Eight bytes as a little-endian word.
uint64_t load64(const unsigned char* p) {
  uint64_t m;
  std::memcpy(&m, p, 8);
  // Words are read little-endian on any host, so one key gives the same fingerprint for the same
  // bytes everywhere.
  if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
  return m;
}

uint64_t randomWord() {
  std::random_device random;
  return (static_cast<uint64_t>(random()) << 32) ^ random();
}

}  // namespace

Fingerprinter::Fingerprinter() : key0_(randomWord()), key1_(randomWord()) {}

Fingerprint Fingerprinter::operator()(std::string_view bytes) const {
  SipState s{key0_ ^ 0x736f6d6570736575ull, key1_ ^ 0x646f72616e646f6dull ^ 0xee, key0_ ^ 0x6c7967656e657261ull,
             key1_ ^ 0x7465646279746573ull};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(load64(p + i));
  // The length's low byte tops the final word. For example, 11 bytes leave whole = 8 and put bytes
  // 8 to 10 in bits 0 to 23, under 11 << 56.
  uint64_t last = static_cast<uint64_t>(bytes.size()) << 56;
  for (std::size_t i = whole; i < bytes.size(); ++i) last |= static_cast<uint64_t>(p[i]) << (8 * (i - whole));
  s.absorb(last);
  s.v2 ^= 0xee;
  Fingerprint f;
  f.low = s.squeeze();
  // Flipping v1 lets a second squeeze of the same state give the high word.
  s.v1 ^= 0xdd;
  f.high = s.squeeze();
  return f;
}

}  // namespace tessivar
