// 128-bit fingerprints of byte strings, under a random key: SipHash-2-4
// with its 128-bit output. Where a command tells strings apart by their
// fingerprints instead of keeping them, no file can be made to give two
// different strings the same one without knowing the key, and by chance
// two share one with a probability of about 2^-128.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessivar {

struct Fingerprint {
  uint64_t low = 0, high = 0;
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
  friend auto operator<=>(const Fingerprint&, const Fingerprint&) = default;
};

struct FingerprintHash {
  std::size_t operator()(const Fingerprint& f) const { return static_cast<std::size_t>(f.low); }
};

class Fingerprinter {
 public:
  // A key from the system's random source.
  Fingerprinter();
  // A given key: for tests.
  Fingerprinter(uint64_t key0, uint64_t key1) : key0_(key0), key1_(key1) {}

  Fingerprint operator()(std::string_view bytes) const;

 private:
  uint64_t key0_, key1_;
};

}  // namespace tessivar
