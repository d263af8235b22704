// Two versions of a string, aligned as diff aligns lines: what a losing
// version changed against the one that stands.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/name_decoder.h"

namespace tessivar {

// A stretch of both versions: the same bytes in each (equal), bytes only the
// loser has (deleted), only the winner has (inserted), or each its own in
// place of the other's (replaced). Offsets are from the string ID on.
struct ChangeRun {
  enum class Kind : uint8_t { kEqual, kDeleted, kInserted, kReplaced };
  Kind kind;
  int32_t loserAt, loserLength;
  int32_t winnerAt, winnerLength;
};

struct VersionChanges {
  // Every byte of both versions, in order: applying the runs to the loser
  // (keeping the equal ones, taking the winner's in place of the rest)
  // gives the winner.
  std::vector<ChangeRun> runs;
  // A part that differs too much to align within the bound is marked
  // whole, as one run replaced.
  bool markedWhole = false;
  // Where each payload starts (what comes before is the string's ID and
  // size field, which differ whenever the lengths do; the lead bytes are
  // its first two), and where the rest after the name's 0x00 starts.
  int32_t loserPayloadAt = 0, winnerPayloadAt = 0;
  int32_t loserRestAt = 0, winnerRestAt = 0;
};

// Compares two whole strings (from the ID on). Their head (ID and size
// field), lead bytes, name, the name's 0x00 and the rest of the payload are
// aligned each on their own, by Myers' O(ND) algorithm with D bounded so that two unrelated
// strings of 2,000 bytes cost a few milliseconds. Within a part it aligns
// bytes, or where the part reads as text (printable ASCII, or all of it in
// `decoder`'s code page where one is given) words and single characters.
VersionChanges compareVersions(std::string_view loser, std::string_view winner, const NameDecoder* decoder);

// The rest of a string's payload after its name's 0x00: what the game keeps
// besides the name, its text most often.
std::string_view restAfterName(std::string_view string);

// How many bytes two versions (whole strings, from the ID on) differ by,
// at a glance: those of their payloads between the longest start and the
// longest end they share (the larger side). 1 for a one-byte tweak, about
// the whole for a rewrite, 0 for the same payload.
int64_t differingBytes(std::string_view a, std::string_view b);
// The same of two payloads, which share the name (and its 0x00) of
// `sameName` bytes after their lead bytes.
int64_t differingPayloadBytes(std::string_view a, std::string_view b, std::size_t sameName = 0);

}  // namespace tessivar
