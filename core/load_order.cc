#include "core/load_order.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <unordered_map>

#include "core/database_reader.h"
#include "core/fingerprint.h"
#include "core/table_loaders.h"

namespace tessivar {

// Follows every string from its input to the result, or to the string of the
// same name it was dropped for. A step builds the next table from the merge
// so far and one more input; each string it keeps gets its place there.
class LoadOrderTracker {
 public:
  explicit LoadOrderTracker(std::size_t inputs) : indexes_(inputs) {}

  void beginStep(bool lastStep) {
    lastStep_ = lastStep;
    for (auto& ids : next_) ids.clear();
  }

  // A string read from `input` (string `index` under its block header) now
  // stands in the next table.
  void keptFromFile(int32_t input, int32_t block, int32_t index) { nextIds(block).push_back(newId(input, index)); }
  // The string in `slot` of the merge so far now stands in the next table.
  void keptFromMerge(int32_t block, int32_t slot) { nextIds(block).push_back(currentId(block, slot)); }

  // A string read from `input` was not added to `next`, which holds a string
  // of its name, or it has no name.
  void droppedFromFile(int32_t input, int32_t block, int32_t index, std::string_view bytes, const StringName& name,
                       const StringTable& next) {
    dropped(newId(input, index), block, bytes, name, next);
  }
  void droppedFromMerge(int32_t block, int32_t slot, std::string_view bytes, const StringName& name,
                        const StringTable& next) {
    dropped(currentId(block, slot), block, bytes, name, next);
  }

  // The next table is now the merge so far.
  void endStep() { std::swap(current_, next_); }

  // Settles every drop against the version that stands in the result, and
  // records where each string of it came from.
  void resolve(const StringTable& result, MergeModel& model);

 private:
  // Every string read gets an id: its input, and its place among that
  // input's strings.
  static uint64_t makeId(int32_t input, uint32_t ordinal) { return (static_cast<uint64_t>(input) << 32) | ordinal; }
  static int32_t inputOf(uint64_t id) { return static_cast<int32_t>(id >> 32); }

  uint64_t newId(int32_t input, int32_t index) {
    std::vector<int32_t>& indexes = indexes_[static_cast<std::size_t>(input)];
    indexes.push_back(index);
    return makeId(input, static_cast<uint32_t>(indexes.size() - 1));
  }
  int32_t indexOf(uint64_t id) const {
    return indexes_[static_cast<std::size_t>(inputOf(id))][static_cast<std::size_t>(id & 0xFFFFFFFFu)];
  }
  std::vector<uint64_t>& nextIds(int32_t block) { return next_[static_cast<std::size_t>(block)]; }
  uint64_t currentId(int32_t block, int32_t slot) const {
    return current_[static_cast<std::size_t>(block)][static_cast<std::size_t>(slot)];
  }

  void dropped(uint64_t id, int32_t block, std::string_view bytes, const StringName& name, const StringTable& next) {
    if (name.bytes.empty()) {
      ++namelessDropped_;
      return;
    }
    // The first string of a name in a block is the one that holds it.
    const int32_t holderSlot = next.findName(block, name);
    const uint64_t holder = nextIds(block)[static_cast<std::size_t>(holderSlot)];
    const bool equal = bytes == next.slotBytes(block, holderSlot);
    // Unless this is the last step the holder may yet be dropped itself, and
    // the version that stands is known only at the end: a version unlike its
    // holder's is remembered by its fingerprint, to compare with that one.
    pending_[id] = Pending{holder, equal, equal || lastStep_ ? Fingerprint{} : fingerprint_(bytes)};
  }

  struct Pending {
    uint64_t holder;
    bool equal;               // to the holder's bytes
    Fingerprint fingerprint;  // when unlike a holder that was not final
  };
  struct Place {
    int32_t block, slot;
  };
  struct Settled {
    uint64_t winner;
    bool identical;
  };

  Settled settle(uint64_t id, const StringTable& result);

  using Ids = std::array<std::vector<uint64_t>, kBlockCount>;  // by block, then slot
  Ids current_, next_;
  std::vector<std::vector<int32_t>> indexes_;  // by input and ordinal: the index under its block header
  bool lastStep_ = false;
  int64_t namelessDropped_ = 0;
  Fingerprinter fingerprint_;
  std::unordered_map<uint64_t, Pending> pending_;
  std::unordered_map<uint64_t, Settled> settled_;
  std::unordered_map<uint64_t, Place> final_;
};

LoadOrderTracker::Settled LoadOrderTracker::settle(uint64_t id, const StringTable& result) {
  if (final_.count(id) != 0) return {id, true};
  if (auto known = settled_.find(id); known != settled_.end()) return known->second;
  const Pending& drop = pending_.at(id);
  const Settled holder = settle(drop.holder, result);
  Settled s{holder.winner, drop.equal && holder.identical};
  if (!drop.equal && holder.winner != drop.holder) {
    const Place w = final_.at(holder.winner);
    s.identical = drop.fingerprint == fingerprint_(result.slotBytes(w.block, w.slot));
  }
  settled_[id] = s;
  return s;
}

void LoadOrderTracker::resolve(const StringTable& result, MergeModel& model) {
  for (int32_t block = 0; block < kBlockCount; ++block) {
    const auto& ids = current_[static_cast<std::size_t>(block)];
    for (std::size_t slot = 0; slot < ids.size(); ++slot) final_[ids[slot]] = {block, static_cast<int32_t>(slot)};
  }
  std::map<uint64_t, std::vector<int32_t>> losers;  // by the id of the version that stands
  for (const auto& [id, drop] : pending_) {
    const Settled s = settle(id, result);
    if (inputOf(s.winner) == inputOf(id)) {
      const Place place = final_.at(s.winner);
      model.repeats.push_back(Repeat{place.block, place.slot, inputOf(id), indexOf(s.winner), indexOf(id), s.identical});
    } else if (s.identical) {
      ++model.identicalDuplicates;
    } else {
      losers[s.winner].push_back(inputOf(id));
    }
  }
  std::sort(model.repeats.begin(), model.repeats.end(), [](const Repeat& a, const Repeat& b) {
    return std::tie(a.block, a.slot, a.droppedString) < std::tie(b.block, b.slot, b.droppedString);
  });
  for (auto& [winner, inputs] : losers) {
    std::sort(inputs.begin(), inputs.end());
    inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
    const Place place = final_.at(winner);
    model.conflicts.push_back(Conflict{place.block, place.slot, inputOf(winner), inputs});
  }
  std::sort(model.conflicts.begin(), model.conflicts.end(), [](const Conflict& a, const Conflict& b) {
    return a.block != b.block ? a.block < b.block : a.slot < b.slot;
  });
  model.namelessDropped = namelessDropped_;
  for (int32_t block = 0; block < kBlockCount; ++block) {
    if (!result.isPresent(block)) continue;
    MergeModel::Block b{block, {}};
    for (uint64_t id : current_[static_cast<std::size_t>(block)]) b.sources.push_back(inputOf(id));
    model.blocks.push_back(std::move(b));
  }
}

namespace {

// An input read as the foreground of its step.
class TrackedForeground final : public ForegroundLoader {
 public:
  TrackedForeground(StringTable& table, LoadOrderTracker& tracker, int32_t input)
      : ForegroundLoader(table, noProgress()), tracker_(tracker), input_(input) {}

 private:
  void kept(const StringRecord& string, int32_t) override {
    tracker_.keptFromFile(input_, string.block, string.index);
  }
  LoadOrderTracker& tracker_;
  int32_t input_;
};

// The first input, read under the second.
class TrackedBackground final : public BackgroundMerger {
 public:
  TrackedBackground(StringTable& table, LoadOrderTracker& tracker, int32_t input)
      : BackgroundMerger(table, noProgress()), tracker_(tracker), input_(input) {}

 private:
  void added(const StringRecord& string, int32_t) override {
    tracker_.keptFromFile(input_, string.block, string.index);
  }
  void skipped(const StringRecord& string, const StringName& name) override {
    const std::string_view bytes(reinterpret_cast<const char*>(string.bytes),
                                 static_cast<std::size_t>(string.layout.length));
    tracker_.droppedFromFile(input_, string.block, string.index, bytes, name, table_);
  }
  LoadOrderTracker& tracker_;
  int32_t input_;
};

}  // namespace

LoadOrderMerge::LoadOrderMerge() : current_(std::make_unique<StringTable>()) {}

LoadOrderMerge::~LoadOrderMerge() = default;

std::optional<MergeFailure> LoadOrderMerge::run(Env& env, const std::vector<std::string>& paths) {
  model_ = MergeModel();
  tracker_ = std::make_unique<LoadOrderTracker>(paths.size());
  const int32_t last = static_cast<int32_t>(paths.size()) - 1;
  auto read = [&](int32_t input, DatabaseVisitor& visitor) -> std::optional<MergeFailure> {
    const std::string& path = paths[static_cast<std::size_t>(input)];
    if (std::optional<Fault> fault = readDatabase(env, path, visitor)) return MergeFailure{*fault, input};
    return std::nullopt;
  };

  // The first step reads both of its databases from their files, as the
  // two-file merge does: the second as the foreground, the first under it.
  current_->clear();
  tracker_->beginStep(last == 1);
  TrackedForeground fore(*current_, *tracker_, 1);
  if (auto failure = read(1, fore)) return failure;
  TrackedBackground back(*current_, *tracker_, 0);
  if (auto failure = read(0, back)) {
    // Only a full block stops a background: the first file overflowed
    // under the second.
    if (failure->fault.kind == Fault::Kind::kTooManyStrings)
      return MergeFailure{Fault{Fault::Kind::kMergeOverflow, paths[1], failure->fault.block}, 1};
    return failure;
  }
  tracker_->endStep();

  // Each later one is read into a table of its own, and the merge so far laid
  // under it string by string, as a written and read back file would be.
  for (int32_t input = 2; input <= last; ++input) {
    if (!next_) next_ = std::make_unique<StringTable>();
    next_->clear();
    tracker_->beginStep(input == last);
    TrackedForeground loader(*next_, *tracker_, input);
    if (auto failure = read(input, loader)) return failure;
    if (auto failure = layUnder(input, paths[static_cast<std::size_t>(input)])) return failure;
    std::swap(current_, next_);
    tracker_->endStep();
  }

  tracker_->resolve(*current_, model_);
  return std::nullopt;
}

std::optional<MergeFailure> LoadOrderMerge::layUnder(int32_t input, const std::string& path) {
  for (int32_t block = 0; block < kBlockCount; ++block) {
    for (int32_t slot = 0; slot < current_->firstEmptySlot(block); ++slot) {
      const std::string_view bytes = current_->slotBytes(block, slot);
      const StringName name = next_->hashedName(current_->slotName(block, slot));
      switch (offerBackgroundString(*next_, block, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<int32_t>(bytes.size()), name)) {
        case Offer::kAdded:
          tracker_->keptFromMerge(block, slot);
          break;
        case Offer::kSkipped:
          tracker_->droppedFromMerge(block, slot, bytes, name, *next_);
          break;
        case Offer::kBlockFull:
          return MergeFailure{Fault{Fault::Kind::kMergeOverflow, path, block}, input};
      }
    }
  }
  return std::nullopt;
}

}  // namespace tessivar
