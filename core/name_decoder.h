// String names are bytes in the game's own code page. A NameDecoder reads
// them as text for showing; the system's converter does the work
// (system/code_pages.h), so the core holds no tables.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tessivar {

class NameDecoder {
 public:
  virtual ~NameDecoder() = default;
  // The name as code points, in order; a byte that does not decode stands
  // as kUndecoded + its value.
  virtual std::vector<uint32_t> decode(std::string_view bytes) const = 0;
  static constexpr uint32_t kUndecoded = 0x80000000u;
};

}  // namespace tessivar
