// A version of a string as text, with what changed against the version
// that stands marked: [-what it has that the other lacks-] and {+what the
// other has in its place+}, or the same in a terminal's colours.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/name_decoder.h"
#include "core/version_diff.h"

namespace tessivar {

enum class ChangeMarks { kBrackets, kColours };

// The rest of a version's payload after the name, as text, run by run: what
// both have (equal), and what it has (text) and the winner has in its place
// (winnerText) where they differ. `changes` is compareVersions(version,
// winner, decoder).
struct ShownRun {
  ChangeRun::Kind kind;
  std::string text, winnerText;
};
std::vector<ShownRun> shownRuns(std::string_view version, std::string_view winner, const VersionChanges& changes,
                                const NameDecoder* decoder);

// The lines for one version against `winner`, `changes` being
// compareVersions(version, winner, decoder): its lead bytes where they
// differ, then the rest of its payload after the name, quoted, the changes
// marked, and a note where they were marked whole. Each line starts with
// `indent` and ends with a line feed.
std::string shownChanges(std::string_view version, std::string_view winner, const VersionChanges& changes,
                         const NameDecoder* decoder, ChangeMarks marks, std::string_view indent);

// The lines for a version shown alone, as the one that stands is: the
// rest of its payload after the name, quoted.
std::string shownVersion(std::string_view version, const NameDecoder* decoder, std::string_view indent);

}  // namespace tessivar
