/*
 * Shows a losing version's differences from the winning one as quoted text. shownRuns turns
 * compareVersions' runs into readable pieces, dropping whatever lies before the rest after the
 * name, and shownChanges wraps deleted and inserted pieces in bracket or terminal colour marks.
 * The two lead bytes of each payload get their own hex line only where they differ.
 */
#include "core/shown_changes.h"

#include <algorithm>

#include "core/messages.h"

namespace tessivar {
namespace {

// What a change looks like: its text between these.
struct Mark {
  std::string_view open, close;
};
// Indexed by ChangeMarks, so entry 0 must stay brackets and entry 1 colours, matching the enum's
// order.
constexpr Mark kDeleted[] = {{"[-", "-]"}, {"\x1b[31m", "\x1b[m"}};
constexpr Mark kInserted[] = {{"{+", "+}"}, {"\x1b[32m", "\x1b[m"}};

// Hex of each byte in turn, a space between bytes and none at either end.
std::string spacedHex(std::string_view bytes) {
  std::string hex;
  for (char c : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += hexOf(std::string_view(&c, 1));
  }
  return hex;
}

// Both ends are clamped into the string, to with no less than from, so for size 4 part(s, 2, 9)
// gives bytes 2 and 3 and never throws.
std::string_view part(std::string_view s, int32_t from, int32_t to) {
  from = std::clamp(from, 0, static_cast<int32_t>(s.size()));
  to = std::clamp(to, from, static_cast<int32_t>(s.size()));
  return s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace

std::vector<ShownRun> shownRuns(std::string_view version, std::string_view winner, const VersionChanges& changes,
                                const NameDecoder* decoder) {
  std::vector<ShownRun> shown;
  for (const ChangeRun& run : changes.runs) {
    // Only the rest after the name: an equal run may begin before it.
    const int32_t skip = std::max(0, changes.loserRestAt - run.loserAt);
    if (run.kind == ChangeRun::Kind::kEqual) {
      // With loserRestAt 10, an equal run at 6 of length 8 skips 4 and shows bytes 10 to 13; a run
      // wholly before the rest is dropped.
      if (skip < run.loserLength)
        shown.push_back({run.kind, readableName(part(version, run.loserAt + skip, run.loserAt + run.loserLength), decoder), {}});
      continue;
    }
    // A changed run starting before the rest in either version belongs to the name and is not
    // shown.
    if (run.loserAt < changes.loserRestAt || run.winnerAt < changes.winnerRestAt) continue;
    shown.push_back({run.kind, readableName(part(version, run.loserAt, run.loserAt + run.loserLength), decoder),
                     readableName(part(winner, run.winnerAt, run.winnerAt + run.winnerLength), decoder)});
  }
  return shown;
}

std::string shownChanges(std::string_view version, std::string_view winner, const VersionChanges& changes,
                         const NameDecoder* decoder, ChangeMarks marks, std::string_view indent) {
  const Mark& deleted = kDeleted[static_cast<int>(marks)];
  const Mark& inserted = kInserted[static_cast<int>(marks)];
  auto marked = [](const Mark& mark, std::string_view text) {
    return std::string(mark.open).append(text).append(mark.close);
  };
  std::string out;
  // The first two bytes of each payload; part shortens them where a payload ends sooner.
  const std::string_view lead = part(version, changes.loserPayloadAt, changes.loserPayloadAt + 2);
  const std::string_view winnerLead = part(winner, changes.winnerPayloadAt, changes.winnerPayloadAt + 2);
  if (lead != winnerLead)
    out.append(indent).append("lead bytes ").append(marked(deleted, spacedHex(lead)))
        .append(marked(inserted, spacedHex(winnerLead))).append("\n");
  out.append(indent).append("\"");
  for (const ShownRun& run : shownRuns(version, winner, changes, decoder)) {
    if (run.kind == ChangeRun::Kind::kEqual) {
      out += run.text;
      continue;
    }
    // A replaced piece shows its deleted text then its inserted text; a pure insertion or deletion
    // shows one mark only.
    if (!run.text.empty()) out += marked(deleted, run.text);
    if (!run.winnerText.empty()) out += marked(inserted, run.winnerText);
  }
  out.append("\"\n");
  if (changes.markedWhole) out.append(indent).append("(too different to align: marked whole)\n");
  return out;
}

std::string shownVersion(std::string_view version, const NameDecoder* decoder, std::string_view indent) {
  // No runs here: the whole rest after the name is shown unmarked.
  return std::string(indent) + "\"" + readableName(restAfterName(version), decoder) + "\"\n";
}

}  // namespace tessivar
