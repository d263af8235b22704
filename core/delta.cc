#include "core/delta.h"

#include <algorithm>
#include <array>

#include "core/database_reader.h"
#include "core/name_occurrences.h"
#include "core/table_loaders.h"

namespace tessivar {

namespace {

// What ORIGINAL holds of a name of MODIFIED.
enum : uint8_t { kAdded = 0, kChanged = 1, kUnchanged = 2 };

// MODIFIED, whole, in the table: its strings in slot order per block.
struct Modified final : ForegroundLoader {
  explicit Modified(StringTable& table) : ForegroundLoader(table) {}
  void kept(const StringRecord& string, int32_t, const StringName&) override {
    index[static_cast<std::size_t>(string.block)].push_back(string.index);
  }
  std::array<std::vector<int32_t>, kBlockCount> index;  // by block and slot: the string's index in the file
};

// ORIGINAL as a background over MODIFIED: the first copy of each name is the
// version that stands; it is matched with MODIFIED's first copy of the name.
struct Original final : DatabaseVisitor {
  Original(const StringTable& table, Delta& delta, std::array<std::vector<uint8_t>, kBlockCount>& state,
           std::array<std::vector<int32_t>, kBlockCount>& matchOrder)
      : table(table), delta(delta), state(state), matchOrder(matchOrder) {}

  bool body(const StringRecord& s) override {
    if (s.name.empty()) return true;  // a background never adds it
    if (names.count(s.block, s.name) != 0) return true;  // a later copy never stands
    const int32_t slot = table.findName(s.block, table.hashedName(s.name));
    if (slot < 0) {
      delta.unsayable.push_back(Unsayable{Unsayable::Kind::kDeleted, s.block, std::string(s.name), s.index});
      return true;
    }
    const std::size_t b = static_cast<std::size_t>(s.block);
    const std::string_view bytes(reinterpret_cast<const char*>(s.bytes), static_cast<std::size_t>(s.layout.length));
    if (table.slotBytes(s.block, slot) == bytes) {
      state[b][static_cast<std::size_t>(slot)] = kUnchanged;
      matchOrder[b].push_back(slot);
    } else {
      state[b][static_cast<std::size_t>(slot)] = kChanged;
    }
    return true;
  }

  const StringTable& table;
  Delta& delta;
  std::array<std::vector<uint8_t>, kBlockCount>& state;
  std::array<std::vector<int32_t>, kBlockCount>& matchOrder;
  NameOccurrences names;
};

// MODIFIED again, keeping only the strings the delta holds.
struct Kept final : ForegroundLoader {
  Kept(StringTable& table, const std::array<std::vector<uint8_t>, kBlockCount>& keep)
      : ForegroundLoader(table), keep(keep) {}
  bool head(const StringRecord& s) override {
    const std::size_t b = static_cast<std::size_t>(s.block);
    keeping = next[b] < keep[b].size() && keep[b][next[b]] != 0;
    ++next[b];
    return !keeping || ForegroundLoader::head(s);
  }
  bool body(const StringRecord& s) override { return !keeping || ForegroundLoader::body(s); }
  const std::array<std::vector<uint8_t>, kBlockCount>& keep;
  std::array<std::size_t, kBlockCount> next{};  // by block: the strings met so far
  bool keeping = false;                         // the string being read is kept
};

}  // namespace

std::optional<DeltaFailure> makeDelta(Env& env, const std::string& original, const std::string& modified,
                                      StringTable& table, Delta& delta) {
  delta = Delta();
  table.clear();
  Modified m(table);
  if (std::optional<Fault> fault = readDatabase(env, modified, m)) return DeltaFailure{*fault, 1};

  std::array<std::vector<uint8_t>, kBlockCount> state;       // by block and slot of MODIFIED
  std::array<std::vector<int32_t>, kBlockCount> matchOrder;  // MODIFIED's unchanged slots, in ORIGINAL's order
  for (int32_t block = 0; block < kBlockCount; ++block)
    state[static_cast<std::size_t>(block)].assign(static_cast<std::size_t>(table.firstEmptySlot(block)), kAdded);
  Original o(table, delta, state, matchOrder);
  if (std::optional<Fault> fault = readDatabase(env, original, o)) return DeltaFailure{*fault, 0};

  // Per block of MODIFIED: what the delta keeps, and what it cannot say.
  std::vector<Unsayable> modifiedSide;
  std::array<std::vector<uint8_t>, kBlockCount> keep;
  for (int32_t block = 0; block < kBlockCount; ++block) {
    if (!table.isPresent(block)) continue;
    const std::size_t b = static_cast<std::size_t>(block);
    DeltaBlock counts{block};
    std::vector<uint8_t>& keeps = keep[b];
    keeps.assign(state[b].size(), 0);
    bool changedAfterUnchanged = false, anyUnchanged = false;
    for (int32_t slot = 0; slot < table.firstEmptySlot(block); ++slot) {
      const std::size_t s = static_cast<std::size_t>(slot);
      const std::string_view name = table.slotName(block, slot);
      const int32_t index = m.index[b][s];
      if (name.empty()) {
        modifiedSide.push_back(Unsayable{Unsayable::Kind::kNameless, block, {}, index});
        continue;
      }
      if (table.findName(block, table.hashedName(name)) != slot) {
        modifiedSide.push_back(Unsayable{Unsayable::Kind::kRepeated, block, std::string(name), index});
        continue;
      }
      if (state[b][s] == kUnchanged) {
        ++counts.unchanged;
        anyUnchanged = true;
        continue;
      }
      keeps[s] = 1;
      changedAfterUnchanged |= anyUnchanged;
      ++(state[b][s] == kChanged ? counts.changed : counts.added);
    }
    // The merge puts the delta's strings first, then the background's in
    // ORIGINAL's order.
    if (changedAfterUnchanged || !std::is_sorted(matchOrder[b].begin(), matchOrder[b].end()))
      modifiedSide.push_back(Unsayable{Unsayable::Kind::kOrder, block, {}, -1});
    delta.blocks.push_back(counts);
  }
  delta.unsayable.insert(delta.unsayable.end(), modifiedSide.begin(), modifiedSide.end());
  std::stable_sort(delta.unsayable.begin(), delta.unsayable.end(),
                   [](const Unsayable& a, const Unsayable& b) { return a.block < b.block; });

  // A block of MODIFIED where no string of ORIGINAL stands after the merge
  // needs its header in the delta, or the merge would lack it; elsewhere
  // the delta has no header without strings, and an empty delta no block.
  std::array<bool, kBlockCount> present{};
  for (const DeltaBlock& counts : delta.blocks) {
    const bool originalStands =
        counts.unchanged > 0 || std::any_of(delta.unsayable.begin(), delta.unsayable.end(), [&](const Unsayable& u) {
          return u.block == counts.block && u.kind == Unsayable::Kind::kDeleted;
        });
    present[static_cast<std::size_t>(counts.block)] = !originalStands;
  }
  // The delta itself: MODIFIED again, through the same reader, keeping those.
  table.clear();
  Kept kept(table, keep);
  if (std::optional<Fault> fault = readDatabase(env, modified, kept)) return DeltaFailure{*fault, 1};
  for (int32_t block = 0; block < kBlockCount; ++block)
    if (!present[static_cast<std::size_t>(block)] && table.firstEmptySlot(block) == 0) table.clearPresent(block);
  return std::nullopt;
}

}  // namespace tessivar
