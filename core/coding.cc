/*
 * Writes a size value as four little-endian bytes; a negative value gives four zeros.
 */
#include "core/coding.h"

#include <cstring>

namespace tessivar {

void encodeSizeValue(int32_t value, uint8_t out[4]) {
  uint32_t v = value < 0 ? 0u : static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace tessivar
