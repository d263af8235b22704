// A string's bytes as text that keeps every byte: what decodes in the
// chosen encoding (and encodes back to the same bytes) stands as its
// characters, every other byte as \xHH, and a backslash as \\. Without an
// encoding only ASCII stands as itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/name_decoder.h"

namespace tessivar {

// The bytes as UTF-8 text with escapes.
std::string bytesAsText(std::string_view bytes, const NameDecoder* decoder);

// The bytes the text stands for; nothing, with `error` saying why, when an
// escape is malformed or a character has no bytes in the encoding.
std::optional<std::string> textAsBytes(std::string_view text, const NameDecoder* decoder, std::string& error);

// The bytes that hex digits spell, two a byte, in either case; nothing
// when the text is anything else.
std::optional<std::vector<uint8_t>> bytesOfHex(std::string_view text);

}  // namespace tessivar
