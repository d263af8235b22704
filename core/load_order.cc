#include "core/load_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <unordered_map>

#include "core/coding.h"
#include "core/database_reader.h"
#include "core/table_loaders.h"

namespace tessivar {

namespace {

// Every string read gets an id: its input, and its place among that input's
// strings.
uint64_t makeId(int32_t input, uint32_t ordinal) { return (static_cast<uint64_t>(input) << 32) | ordinal; }
int32_t inputOf(uint64_t id) { return static_cast<int32_t>(id >> 32); }

}  // namespace

// Follows every string from its input to the result, or to the string of the
// same name it was dropped for.
class LoadOrderTracker {
 public:
  using Ids = std::array<std::vector<uint64_t>, kBlockCount>;  // by block, then slot

  Ids currentIds, nextIds;

  uint64_t nextId(int32_t input) { return makeId(input, ordinals_[static_cast<std::size_t>(input)]++); }

  void reset(std::size_t inputs) {
    *this = LoadOrderTracker();
    ordinals_.assign(inputs, 0);
  }

  // A string (its id, its bytes) was not added to `table`, which holds
  // `ids`. On the last step the string that holds its name is final.
  void dropped(uint64_t id, std::string_view bytes, const StringName& name, int32_t block, const StringTable& table,
               const Ids& ids, bool lastStep, MergeModel& model) {
    if (name.bytes.empty()) {
      ++model.namelessDropped;
      return;
    }
    const int32_t holderSlot = table.findName(block, name);
    const uint64_t holder = ids[static_cast<std::size_t>(block)][static_cast<std::size_t>(holderSlot)];
    const bool equal = bytes == table.slotBytes(block, holderSlot);
    // Unless this is the last step the holder may yet be dropped itself, and
    // the version that stands is known only at the end: a copy is kept of a
    // version unlike its holder's, to compare with that one.
    pending_[id] = Pending{holder, equal, equal || lastStep ? std::string() : std::string(bytes)};
  }

  // Settles every drop against the version that stands in the result.
  void resolve(const StringTable& result, MergeModel& model) {
    for (int32_t block = 0; block < kBlockCount; ++block) {
      const auto& ids = currentIds[static_cast<std::size_t>(block)];
      for (std::size_t slot = 0; slot < ids.size(); ++slot)
        final_[ids[slot]] = {block, static_cast<int32_t>(slot)};
    }
    for (const auto& [id, drop] : pending_) {
      const Settled s = settle(id, result);
      if (s.identical)
        ++model.identicalDuplicates;
      else
        losers_[s.winner].push_back(inputOf(id));
    }
    for (auto& [winner, losers] : losers_) {
      std::sort(losers.begin(), losers.end());
      losers.erase(std::unique(losers.begin(), losers.end()), losers.end());
      const Place place = final_.at(winner);
      model.conflicts.push_back(Conflict{place.block, place.slot, inputOf(winner), losers});
    }
    std::sort(model.conflicts.begin(), model.conflicts.end(), [](const Conflict& a, const Conflict& b) {
      return a.block != b.block ? a.block < b.block : a.slot < b.slot;
    });
  }

 private:
  struct Pending {
    uint64_t holder;
    bool equal;         // to the holder's bytes
    std::string bytes;  // when unlike a holder that was not final
  };
  struct Place {
    int32_t block, slot;
  };
  struct Settled {
    uint64_t winner;
    bool identical;
  };

  Settled settle(uint64_t id, const StringTable& result) {
    if (final_.count(id) != 0) return {id, true};
    if (auto known = settled_.find(id); known != settled_.end()) return known->second;
    const Pending& drop = pending_.at(id);
    const Settled holder = settle(drop.holder, result);
    Settled s{holder.winner, drop.equal && holder.identical};
    if (!drop.equal && holder.winner != drop.holder) {
      const Place w = final_.at(holder.winner);
      s.identical = drop.bytes == result.slotBytes(w.block, w.slot);
    }
    settled_[id] = s;
    return s;
  }

  std::vector<uint32_t> ordinals_;
  std::unordered_map<uint64_t, Pending> pending_;
  std::unordered_map<uint64_t, Settled> settled_;
  std::unordered_map<uint64_t, Place> final_;
  std::map<uint64_t, std::vector<int32_t>> losers_;  // by the id of the version that stands
};

namespace {

class TrackedForeground final : public ForegroundLoader {
 public:
  TrackedForeground(StringTable& table, Progress& progress, LoadOrderTracker& tracker,
                    LoadOrderTracker::Ids& ids, int32_t input)
      : ForegroundLoader(table, progress), tracker_(tracker), ids_(ids), input_(input) {}

 private:
  void kept(const StringRecord& string, int32_t) override {
    ids_[static_cast<std::size_t>(string.block)].push_back(tracker_.nextId(input_));
  }
  LoadOrderTracker& tracker_;
  LoadOrderTracker::Ids& ids_;
  int32_t input_;
};

class TrackedBackground final : public BackgroundMerger {
 public:
  TrackedBackground(StringTable& table, Progress& progress, LoadOrderTracker& tracker,
                    LoadOrderTracker::Ids& ids, int32_t input, bool lastStep, MergeModel& model)
      : BackgroundMerger(table, progress),
        tracker_(tracker), ids_(ids), input_(input), lastStep_(lastStep), model_(model) {}

 private:
  void added(const StringRecord& string, int32_t) override {
    ids_[static_cast<std::size_t>(string.block)].push_back(tracker_.nextId(input_));
  }
  void skipped(const StringRecord& string, const StringName& name) override {
    const std::string_view bytes(reinterpret_cast<const char*>(string.bytes),
                                 static_cast<std::size_t>(string.layout.length));
    tracker_.dropped(tracker_.nextId(input_), bytes, name, string.block, table_, ids_, lastStep_, model_);
  }
  LoadOrderTracker& tracker_;
  LoadOrderTracker::Ids& ids_;
  int32_t input_;
  bool lastStep_;
  MergeModel& model_;
};

}  // namespace

LoadOrderMerge::LoadOrderMerge()
    : current_(std::make_unique<StringTable>()),
      tracker_(std::make_unique<LoadOrderTracker>()) {}

LoadOrderMerge::~LoadOrderMerge() = default;

std::optional<MergeFailure> LoadOrderMerge::run(Env& env, const std::vector<std::string>& paths) {
  model_ = MergeModel();
  tracker_->reset(paths.size());
  const int32_t last = static_cast<int32_t>(paths.size()) - 1;

  // The first step reads both of its databases from their files, as the
  // two-file merge does: the second as the foreground, the first under it.
  current_->clearStringTable();
  auto read = [&](int32_t input, DatabaseVisitor& visitor) -> std::optional<MergeFailure> {
    const std::string& path = paths[static_cast<std::size_t>(input)];
    if (std::optional<Fault> fault = readDatabase(env, path, visitor)) return MergeFailure{*fault, input};
    return std::nullopt;
  };
  TrackedForeground fore(*current_, quiet_, *tracker_, tracker_->currentIds, 1);
  if (auto failure = read(1, fore)) return failure;
  TrackedBackground back(*current_, quiet_, *tracker_, tracker_->currentIds, 0, last == 1, model_);
  if (auto failure = read(0, back)) return failure;

  // Each later one is read into a table of its own, and the merge so far laid
  // under it string by string, as a written and read back file would be.
  for (int32_t input = 2; input <= last; ++input) {
    if (!next_) next_ = std::make_unique<StringTable>();
    next_->clearStringTable();
    tracker_->nextIds = LoadOrderTracker::Ids();
    TrackedForeground loader(*next_, quiet_, *tracker_, tracker_->nextIds, input);
    if (auto failure = read(input, loader)) return failure;
    if (auto failure = layUnder(input, input == last)) return failure;
    std::swap(current_, next_);
    std::swap(tracker_->currentIds, tracker_->nextIds);
  }

  tracker_->resolve(*current_, model_);
  for (int32_t block = 0; block < kBlockCount; ++block) {
    if (current_->blockMarks[block] <= 0) continue;
    MergeModel::Block b{block, {}};
    for (uint64_t id : tracker_->currentIds[static_cast<std::size_t>(block)]) b.sources.push_back(inputOf(id));
    model_.blocks.push_back(std::move(b));
  }
  return std::nullopt;
}

std::string mergeFailureLine(const MergeFailure& failure, const std::vector<std::string>& paths) {
  if (!failure.overflowUnderInput) return faultLine(failure.fault);
  return paths[static_cast<std::size_t>(failure.input)] + ": block " + std::to_string(failure.fault.block) +
         " would hold more than 2000 strings with the merge of the files before it under it";
}

std::optional<MergeFailure> LoadOrderMerge::layUnder(int32_t input, bool lastStep) {
  for (int32_t block = 0; block < kBlockCount; ++block) {
    const auto& ids = tracker_->currentIds[static_cast<std::size_t>(block)];
    for (int32_t slot = 0; slot < current_->firstEmptySlot(block); ++slot) {
      const std::string_view bytes = current_->slotBytes(block, slot);
      const StringName name = next_->nameOf(current_->slotName(block, slot));
      const uint64_t id = ids[static_cast<std::size_t>(slot)];
      switch (offerBackgroundString(*next_, block, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<int32_t>(bytes.size()), name)) {
        case Offer::kAdded:
          tracker_->nextIds[static_cast<std::size_t>(block)].push_back(id);
          break;
        case Offer::kSkipped:
          tracker_->dropped(id, bytes, name, block, *next_, tracker_->nextIds, lastStep,
                            model_);
          break;
        case Offer::kBlockFull:
          return MergeFailure{Fault{Fault::Kind::kTooManyStrings, "", block, slot}, input, true};
      }
    }
  }
  return std::nullopt;
}

}  // namespace tessivar
