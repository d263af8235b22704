// Which occurrence of its name in its block each string is, as a file is
// streamed. A merge sees only the first string of a name in a block; the
// ones after it are repeats. Names are held as fingerprints, so memory does
// not grow with their length.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "core/fingerprint.h"
#include "core/format.h"

namespace tessivar {

class NameOccurrences {
 public:
  // Counts one more string of this name in the block, and gives how many
  // of that name the block had before it: 0 for the one a merge sees.
  int32_t count(int32_t block, std::string_view name) {
    return counts_[static_cast<std::size_t>(block)][fingerprint_(name)]++;
  }

 private:
  Fingerprinter fingerprint_;
  std::array<std::unordered_map<Fingerprint, int32_t, FingerprintHash>, kBlockCount> counts_;
};

}  // namespace tessivar
