// Every wording the front ends share: faults, warnings, a check's outcome,
// names and counts. A front end adds only its own frame (tessivar its exit
// code line, sdbtool its "sdbtool: FILE:" prefix, the page its markup).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/database_check.h"
#include "core/fault.h"

namespace tessivar {

// The fault in the words the merge reports it with, on one line without its
// exit code: "String 3 has an unterminated name in file a.sdb!".
std::string faultLine(const Fault& fault);

// Where the fault is, as far as it is known: "block 2, string 3, offset
// 1234", or "" for a file that could not be opened.
std::string faultPlace(const Fault& fault);

// The line and the place: "String 3 ... a.sdb! (block 2, string 3, offset 1234)".
std::string faultLineWithPlace(const Fault& fault);

// A short stable name of the kind, for scripts: "unterminated-name".
const char* faultKindName(Fault::Kind kind);

// The warning in words, on one line: "the size field of block 3 says 10
// bytes, its strings take 12".
std::string warningLine(const Warning& warning);

// A short stable name of the kind, for scripts: "repeated-name".
const char* warningKindName(Warning::Kind kind);

// The outcome in words: "ok, 3 blocks, 6 strings", or the fault with where
// it is.
std::string checkLine(const CheckReport& report);

// A name as text that is safe on any terminal: printable ASCII as it is,
// every other byte, and the backslash, as \xNN.
std::string escapedName(std::string_view bytes);

// A path as text that is safe on any terminal and in JSON: valid UTF-8
// stays, so that names in any script show as typed; control characters,
// bytes that are not UTF-8 and the marks that turn text right to left show
// as \xNN (a byte) or \uNNNN (a mark).
std::string safePath(std::string_view path);

// A count with its noun: "1 string", "3 strings".
std::string counted(int64_t count, const std::string& noun);

// The bytes as lower-case hex digits, two a byte.
std::string hexOf(std::string_view bytes);

}  // namespace tessivar
