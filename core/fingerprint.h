// Fingerprints of names, under a random key: two keyed name hashes (NH, as
// the table's index uses) and the length. Where a command tells names apart
// by their fingerprints instead of keeping them, no file can be made to
// give two different names the same one without knowing the key; by chance
// two names of one length share one with a probability of at most 2^-64,
// and names of different lengths never do.
#pragma once

#include <cstdint>
#include <random>
#include <string_view>

#include "core/name_hash.h"

namespace tessivar {

struct Fingerprint {
  uint64_t low = 0, high = 0;  // the two hashes; the length
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
  friend auto operator<=>(const Fingerprint&, const Fingerprint&) = default;
};

struct FingerprintHash {
  std::size_t operator()(const Fingerprint& f) const { return static_cast<std::size_t>(f.low); }
};

class Fingerprinter {
 public:
  // A key from the system's random source: two words, each spread over
  // its hash's key.
  Fingerprinter() : first_(randomSeed()), second_(randomSeed()) {}
  // A key made from a seed: for tests.
  explicit Fingerprinter(uint64_t seed) : first_(seed), second_(~seed) {}

  Fingerprint operator()(std::string_view bytes) const {
    return Fingerprint{(static_cast<uint64_t>(first_(bytes)) << 32) | second_(bytes), bytes.size()};
  }

 private:
  static uint64_t randomSeed() {
    std::random_device random;
    return (static_cast<uint64_t>(random()) << 32) ^ random();
  }
  NameHasher first_, second_;
};

}  // namespace tessivar
