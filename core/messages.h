// Every wording the front ends share: faults, warnings, a check's outcome,
// names and counts. A front end adds only its own frame (tessivar its exit
// code line, sdbtool its "sdbtool: FILE:" prefix, the page its markup).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/database_check.h"
#include "core/delta.h"
#include "core/fault.h"
#include "core/name_decoder.h"
#include "core/version_diff.h"

namespace tessivar {

// The fault in the words the merge reports it with, on one line without its
// exit code: "String 3 has an unterminated name in file a.sdb!".
std::string faultLine(const Fault& fault);

// Where the fault is, as far as it is known: "block 2, string 3, offset
// 1234", or "" for a file that could not be opened.
std::string faultPlace(const Fault& fault);

// The line and the place: "String 3 ... a.sdb! (block 2, string 3, offset
// 1234)", then where the file ends when it ends inside an item, and the
// system's reason when a file could not be had. Paths are made safe.
std::string faultLineWithPlace(const Fault& fault);

// Where a cut file ends: "the file ends at offset 40, inside string 1 of
// block 0, which needs 187 bytes".
std::string cutLine(const Fault::Cut& cut);

// "likely cause: the size field of block 0 (offset 5) says 30 bytes, but
// its strings take 22".
std::string causeLine(const SizeFieldCause& cause);

// A short stable name of the kind, for scripts: "unterminated-name".
const char* faultKindName(Fault::Kind kind);

// The warning in words, on one line: "the size field of block 3 says 10
// bytes, its strings take 12".
std::string warningLine(const Warning& warning);

// Bytes after the end information: "26 bytes follow the end information,
// and a merge never reads them".
std::string trailingBytesLine(int64_t count);

// A short stable name of the kind, for scripts: "repeated-name".
const char* warningKindName(Warning::Kind kind);

// What a delta holds: "3 strings that mod.sdb adds to or changes in
// base.sdb".
std::string deltaLine(const Delta& delta, std::string_view original, std::string_view modified);

// "block 0: 1 added, 1 changed, 0 unchanged".
std::string deltaBlockLine(const DeltaBlock& block);

// What a delta cannot say, in words: "block 0 "Meteor": mod.sdb lacks it;
// a merge over base.sdb keeps it". The paths come as shown (safePath), made
// once for all the lines of a delta.
std::string unsayableLine(const Unsayable& unsayable, std::string_view shownOriginal, std::string_view shownModified,
                          const NameDecoder* decoder);

// A short stable name of the kind, for scripts: "deleted".
const char* unsayableKindName(Unsayable::Kind kind);

// The outcome in words: "ok, 3 blocks, 6 strings", or the fault with where
// it is.
std::string checkLine(const CheckReport& report);

// A name as text that is safe on any terminal and reads back whole:
// printable ASCII as it is, every other byte, the backslash and the double
// quote as \xNN.
std::string escapedName(std::string_view bytes);

// Bytes for a terminal that shows the rest as they are: only the control
// bytes (0x00 to 0x1F and 0x7F) as \xNN.
std::string withControlsEscaped(std::string_view bytes);

// A name read in the game's code page where a decoder is given: decoded
// characters stay; controls, the double quote, the backslash and bytes
// that do not decode show as \xNN, and the invisible marks (those that turn
// text right to left, and U+FEFF) as \uNNNN. Without a decoder, escapedName.
std::string readableName(std::string_view bytes, const NameDecoder* decoder);

// The name for a line of text: readable, in double quotes, and cut after
// kShownNameLength characters with its full length given:
// "Fireball of the ..." (1900 bytes).
constexpr std::size_t kShownNameLength = 60;
std::string quotedName(std::string_view bytes, const NameDecoder* decoder);
// A run of a version's changes as JSON names it: "equal", "deleted",
// "inserted" or "replaced".
const char* changeKindName(ChangeRun::Kind kind);

// A whole number in decimal, added to the end of out: std::to_string without
// the string.
void appendNumber(std::string& out, int64_t value);
// The same written at p, which has room for 20 characters; gives the end.
char* writeNumber(char* p, int64_t value);

// Whether a name's bytes are shown as they are, each one a printable ASCII
// character that needs no escape: most names are.
bool shownAsIs(std::string_view bytes);
// The same, added to the end of out.
void appendQuotedName(std::string& out, std::string_view bytes, const NameDecoder* decoder);

// The decoded name for JSON, which escapes what it must itself; bytes that
// do not decode show as \xNN.
std::string decodedName(std::string_view bytes, const NameDecoder& decoder);

// A path as text that is safe on any terminal and in JSON: valid UTF-8
// stays, so that names in any script show as typed; control characters,
// bytes that are not UTF-8 and the invisible marks (those that turn text
// right to left, and U+FEFF) show as \xNN (a byte) or \uNNNN (a mark).
std::string safePath(std::string_view path);

// A number with its thousands grouped: "1,998".
std::string groupedNumber(int64_t number);
// The same, added to the end of out.
void appendGroupedNumber(std::string& out, int64_t number);

// A count with its noun: "1 string", "3 strings", "2,000 strings".
std::string counted(int64_t count, const std::string& noun);

// How much the version a conflict's winner displaced differs from it, after
// the files it won over: " (1 byte differs)", " (1,990 bytes differ)", or
// where several lost, whose version that is: " (4 bytes differ from
// mod1.sdb's)". `from` is shown already.
std::string differsNote(int64_t bytes, std::string_view from);
// The same, added to the end of out.
void appendDiffersNote(std::string& out, int64_t bytes, std::string_view from);

// The bytes as lower-case hex digits, two a byte.
std::string hexOf(std::string_view bytes);

}  // namespace tessivar
