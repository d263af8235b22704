// The hash of string names for the table's index, keyed afresh for every
// run from the system's random source.
//
// A fixed hash lets anyone who reads the code make a file whose names all
// fall into one slot, and every lookup then walks them all. With a secret
// random key no file can be made in advance to do that: the hash is NH
// (the universal hash of UMAC), under which two different names of equal
// length collide with a chance of at most 2^-32 over the key, whatever the
// names, followed by a keyed mix of the sum and the length.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/format.h"

namespace tessivar {

// Which vector sums long names may take: the processor's best, or, for
// tests, one way forced, so that each is tried whatever the processor.
enum class NhRuns { kBest, kPlain, kSse2, kAvx2 };
void setNhRuns(NhRuns runs);
// Whether this build and processor have that way.
bool hasNhRuns(NhRuns runs);

class NameHasher {
 public:
  // One key word for each four bytes of the longest name a string can hold.
  static constexpr std::size_t kKeyWords = kSlotSize / 4 + 2;

  // A key from the system's random source.
  NameHasher();
  // A key made from a seed, the same for every run: for tests, and for
  // data made to collide under a known key.
  explicit NameHasher(uint64_t seed);

  uint32_t operator()(std::string_view name) const {
    const std::size_t length = name.size();
    return static_cast<uint32_t>(finalMix(nhSum(name) ^ finalKey_ ^ (length * 0x9E3779B97F4A7C15ull)) >> 32);
  }

  // The NH sum of a name, before the keyed mix: for tests, and for making
  // data that collides.
  uint64_t nhSum(std::string_view name) const {
    return name.size() <= 16 ? shortSum(reinterpret_cast<const uint8_t*>(name.data()), name.size()) : longSum(name);
  }

  // Word i of the key, for making such data.
  uint32_t keyWord(std::size_t i) const { return key_[i]; }

 private:
  uint64_t longSum(std::string_view name) const;

  // NH of a name of at most 16 bytes, read in place: two pairs at most.
  uint64_t shortSum(const uint8_t* p, std::size_t length) const {
    if (length == 0) return 0;
    if (length <= 8) return lastPair(p, length, 0);
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    return static_cast<uint64_t>(low + key_[0]) * (high + key_[1]) + lastPair(p + 8, length - 8, 2);
  }

  // The pair of the last 1 to 8 bytes, padded with zeros, under key words k
  // and k + 1.
  uint64_t lastPair(const uint8_t* p, std::size_t length, std::size_t k) const {
    uint32_t low, high = 0;
    if (length >= 4) {
      std::memcpy(&low, p, 4);
      if (length > 4) {  // bytes 4 on, from a load that ends at the name's end
        std::memcpy(&high, p + length - 4, 4);
        high >>= 8 * (8 - length);
      }
    } else {
      low = p[0] | (length > 1 ? p[1] << 8 : 0) | (length > 2 ? p[2] << 16 : 0);
    }
    return static_cast<uint64_t>(low + key_[k]) * (high + key_[k + 1]);
  }

  // Every bit of the result depends on every bit of h.
  static uint64_t finalMix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
  }

  std::array<uint32_t, kKeyWords> key_;
  uint64_t finalKey_;
};

}  // namespace tessivar
