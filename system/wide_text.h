// Conversions between the UTF-8 the tool holds paths in and the UTF-16 of
// Windows file names and consoles.
//
// Windows file names are sequences of 16-bit units that need not be valid
// UTF-16: a lone surrogate is a legal name. Such a unit is carried as the
// three bytes its code point would take in UTF-8 (the WTF-8 form), so every
// name a user can type converts to UTF-8 and back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace tessivar {

std::string utf8FromWide(std::u16string_view wide);

// A byte that starts no valid sequence becomes U+FFFD, as it would in any
// other decoder; text made by utf8FromWide always comes back unchanged.
std::u16string wideFromUtf8(std::string_view utf8);

}  // namespace tessivar
