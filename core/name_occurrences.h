// Which occurrence of its name in its block each string is, as a file is
// streamed. A merge sees only the first string of a name in a block; the
// ones after it are repeats. Names are held as fingerprints, so memory does
// not grow with their length.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/fingerprint.h"
#include "core/format.h"

namespace tessivar {

class NameOccurrences {
 public:
  // Counts one more string of this name in the block, and gives how many
  // of that name the block had before it: 0 for the one a merge sees.
  int32_t count(int32_t block, std::string_view name) { return count(block, fingerprint(name)); }
  // The same by the name's fingerprint under this counter's key.
  int32_t count(int32_t block, const Fingerprint& name) {
    return counts_[static_cast<std::size_t>(block)].countOne(name);
  }
  Fingerprint fingerprint(std::string_view name) const { return fingerprint_(name); }

 private:
  // One block's names: an open-addressing table of fingerprints, which are
  // keyed and so spread whatever the names. It grows as a block's names
  // do, and allocates nothing per name.
  class Counts {
   public:
    int32_t countOne(const Fingerprint& name) {
      if (2 * (used_ + 1) > slots_.size()) grow();
      std::size_t i = static_cast<std::size_t>(name.low) & (slots_.size() - 1);
      while (slots_[i].taken && slots_[i].name != name) i = (i + 1) & (slots_.size() - 1);
      if (!slots_[i].taken) {
        slots_[i] = Slot{name, 0, true};
        ++used_;
      }
      return slots_[i].count++;
    }

   private:
    struct Slot {
      Fingerprint name;
      int32_t count = 0;
      bool taken = false;
    };
    void grow() {
      std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
      old.swap(slots_);
      used_ = 0;
      for (const Slot& s : old) {
        if (!s.taken) continue;
        std::size_t i = static_cast<std::size_t>(s.name.low) & (slots_.size() - 1);
        while (slots_[i].taken) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = s;
        ++used_;
      }
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  Fingerprinter fingerprint_;
  std::array<Counts, kBlockCount> counts_;
};

}  // namespace tessivar
