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
#include <string_view>

#include "core/format.h"

namespace tessivar {

class NameHasher {
 public:
  // One key word for each four bytes of the longest name a string can hold.
  static constexpr std::size_t kKeyWords = kSlotSize / 4 + 2;

  // A key from the system's random source.
  NameHasher();
  // A key made from a seed, the same for every run: for tests, and for
  // data made to collide under a known key.
  explicit NameHasher(uint64_t seed);

  uint32_t operator()(std::string_view name) const;

  // The NH sum of a name, before the keyed mix: for tests, and for making
  // data that collides.
  uint64_t nhSum(std::string_view name) const;

  // Word i of the key, for making such data.
  uint32_t keyWord(std::size_t i) const { return key_[i]; }

 private:
  std::array<uint32_t, kKeyWords> key_;
  uint64_t finalKey_;
};

}  // namespace tessivar
