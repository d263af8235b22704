#include "core/coding.h"

#include <cstring>

namespace tessivar {

int32_t intQuotient(int32_t dividend, int32_t divisor) {
  if (divisor <= 0 || dividend < divisor) return 0;
  return dividend / divisor;
}

int32_t joinLongForm(int b0, int b1, int b2, int b3) {
  uint32_t value = static_cast<uint32_t>(b0) + (static_cast<uint32_t>(b1) << 8) +
                   (static_cast<uint32_t>(b2) << 16) + (static_cast<uint32_t>(b3) << 24);
  return static_cast<int32_t>(value);
}

void encodeSizeValue(int32_t value, uint8_t out[4]) {
  uint32_t v = value < 0 ? 0u : static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

StringLayout layoutOf(const uint8_t* head) {
  StringLayout layout{};
  layout.shortForm = isShortForm(head[2], head[3], head[4]);
  int32_t payloadPos;
  if (layout.shortForm) {
    layout.size = decodeShortForm(head[1]);
    payloadPos = kShortPayloadPos;
    layout.namePos = kShortNamePos;
  } else {
    layout.size = decodeLongForm(head[1], head[2], head[3], head[4]);
    payloadPos = kLongPayloadPos;
    layout.namePos = kLongNamePos;
  }
  // size is at most 1,073,741,823, so this stays in range.
  layout.length = payloadPos + layout.size;
  return layout;
}

std::optional<std::string_view> nameInString(const uint8_t* string, const StringLayout& layout) {
  if (layout.namePos >= layout.length) return std::nullopt;
  const uint8_t* name = string + layout.namePos;
  const void* nul = std::memchr(name, 0, static_cast<std::size_t>(layout.length - layout.namePos));
  if (nul == nullptr) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(name),
                          static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - name));
}

}  // namespace tessivar
