#include "core/name_hash.h"

#include <cstring>
#include <random>

namespace tessivar {

namespace {

uint32_t load32(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

uint64_t splitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Every bit of the result depends on every bit of h.
uint64_t finalMix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

NameHasher::NameHasher() {
  std::random_device source;
  for (uint32_t& word : key_) word = source();
  finalKey_ = (static_cast<uint64_t>(source()) << 32) | source();
}

NameHasher::NameHasher(uint64_t seed) {
  for (uint32_t& word : key_) word = static_cast<uint32_t>(splitMix(seed));
  finalKey_ = splitMix(seed);
}

uint32_t NameHasher::operator()(std::string_view name) const {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(name.data());
  const std::size_t length = name.size();
  // NH: the sum of (m[2i] + k[2i]) * (m[2i+1] + k[2i+1]), each factor
  // taken in 32 bits, the product and the sum in 64. Names longer than any
  // string can hold reuse the key from its start.
  uint64_t sum = 0;
  std::size_t i = 0, k = 0;
  for (; i + 8 <= length; i += 8, k += 2) {
    if (k + 2 > kKeyWords) k = 0;
    sum += static_cast<uint64_t>(load32(p + i) + key_[k]) * (load32(p + i + 4) + key_[k + 1]);
  }
  if (i < length) {
    uint8_t tail[8] = {};
    std::memcpy(tail, p + i, length - i);
    if (k + 2 > kKeyWords) k = 0;
    sum += static_cast<uint64_t>(load32(tail) + key_[k]) * (load32(tail + 4) + key_[k + 1]);
  }
  return static_cast<uint32_t>(finalMix(sum ^ finalKey_ ^ (length * 0x9E3779B97F4A7C15ull)) >> 32);
}

}  // namespace tessivar
