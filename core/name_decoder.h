// String names are bytes in the game's own code page. A NameDecoder reads
// them as text for showing; the system's converter does the work
// (system/code_pages.h), so the core holds no tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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
  // A name typed as text (UTF-8) as the game's bytes, to compare with
  // names read; nothing when a character has no bytes here.
  virtual std::optional<std::string> encode(std::string_view /*text*/) const { return std::nullopt; }
};

}  // namespace tessivar
