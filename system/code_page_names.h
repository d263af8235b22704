// The encodings --encoding takes, by name, as Windows numbers them.
#pragma once

#include <string>

namespace tessivar {

// The Windows code page of an encoding name (cp1252, windows-1252,
// shift_jis, utf-8, ...; case does not matter), or 0.
unsigned codePageOf(std::string name);

}  // namespace tessivar
