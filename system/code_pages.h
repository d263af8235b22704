// Name decoders for the code pages games use, through the system's own
// converter: iconv on POSIX systems, MultiByteToWideChar on Windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/name_decoder.h"

namespace tessivar {

// The encodings --encoding takes, for a message (each also by its
// windows-125N, shift_jis or gbk name).
extern const char kEncodingNames[];

// A decoder for an encoding (cp1252, windows-1252, shift_jis, utf-8, ...;
// case does not matter), or null when it is not one of them or the system
// cannot convert it.
std::unique_ptr<NameDecoder> openNameDecoder(const std::string& encoding);

// The name an encoding is known by ("cp1252", "utf-8"), for one that
// openNameDecoder opens.
std::string canonicalEncoding(const std::string& encoding);

// The name of the encoding defaultNameDecoder opens, or "" for none.
std::string defaultEncoding();

// The decoder names are read with when none is asked for: on Windows the
// system's ANSI code page, elsewhere none (names show as escaped bytes).
std::unique_ptr<NameDecoder> defaultNameDecoder();

}  // namespace tessivar
