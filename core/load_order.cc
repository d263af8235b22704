#include "core/load_order.h"

#include <algorithm>
#include <array>
#include <deque>
#include <tuple>

#include "core/database_reader.h"
#include "core/fingerprint.h"
#include "core/memory_advice.h"
#include "core/table_loaders.h"

namespace tessivar {

// Follows every string from its input to the result, or to the string of the
// same name it was dropped for. A step builds the next table from the merge
// so far and one more input; each string it keeps gets its place there.
//
// Every string read gets an id, in the order they are read. What is known
// of each is a small record, so that memory grows by a few dozen bytes a
// string, whatever the strings' sizes.
class LoadOrderTracker {
 public:
  using Id = uint32_t;

  // Which inputs are one file: each input's first input of its file.
  void setFiles(std::vector<int32_t> fileOf) { fileOf_ = std::move(fileOf); }

  // A step whose foreground is `input`.
  void beginStep(int32_t input, bool lastStep) {
    stepInput_ = input;
    lastStep_ = lastStep;
    for (auto& ids : next_) ids.clear();
  }

  // A string read from `input` (string `index` under its block header) now
  // stands in the next table.
  void keptFromFile(int32_t input, int32_t block, int32_t index) { nextIds(block).push_back(newId(input, index)); }
  // A string of the merge so far now stands in the next table.
  void keptFromMerge(int32_t block, Id id) { nextIds(block).push_back(id); }

  // A string was not added to `next`, which holds a string of its name, or
  // it has no name.
  void droppedFromFile(int32_t input, int32_t block, int32_t index, std::string_view bytes, const StringName& name,
                       const StringTable& next) {
    dropped(newId(input, index), block, bytes, name, next);
  }
  void droppedFromMerge(Id id, int32_t block, std::string_view bytes, const StringName& name, const StringTable& next) {
    dropped(id, block, bytes, name, next);
  }

  Id currentId(int32_t block, int32_t slot) const {
    return current_[static_cast<std::size_t>(block)][static_cast<std::size_t>(slot)];
  }
  // The ids of the next table's block from `slot` on, taken out of it.
  std::vector<Id> takeNextIds(int32_t block, int32_t slot) {
    std::vector<Id>& ids = nextIds(block);
    std::vector<Id> taken(ids.begin() + slot, ids.end());
    ids.resize(static_cast<std::size_t>(slot));
    return taken;
  }

  // The next table is now the merge so far.
  void endStep() { std::swap(current_, next_); }

  // Bytes follow the input's end information.
  void trailing(int32_t input, int64_t count) { trailing_.emplace_back(input, count); }

  // Settles every drop against the version that stands in the result, and
  // records where each string of it came from.
  void resolve(const StringTable& result, MergeModel& model);

 private:
  static constexpr Id kNone = UINT32_MAX;
  enum Flag : uint8_t { kDropped = 1, kEqual = 2, kSettled = 4, kIdentical = 8, kFinal = 16 };
  // Sixteen bytes: a load order of ten full tables has 200,000 of them.
  struct Record {
    Record(int32_t in, int32_t at) : input(static_cast<uint32_t>(in)), flags(0), index(at) {}
    uint32_t input : 27;         // load orders stay far below 2^27 files
    uint32_t flags : 5;
    int32_t index;               // under its block header
    // Dropped: the string that held its name; settled: the version that
    // stands; in the result: its block and slot (placeOf).
    Id link = kNone;
    uint32_t fingerprint = kNone;  // where its fingerprint is, when one was taken
  };
  int32_t inputOf(Id id) const { return static_cast<int32_t>(records_[id].input); }

  Id newId(int32_t input, int32_t index) {
    records_.emplace_back(input, index);
    return static_cast<Id>(records_.size() - 1);
  }
  std::vector<Id>& nextIds(int32_t block) { return next_[static_cast<std::size_t>(block)]; }

  void dropped(Id id, int32_t block, std::string_view bytes, const StringName& name, const StringTable& next) {
    if (name.bytes.empty()) {
      ++namelessDropped_;
      return;
    }
    // The first string of a name in a block is the one that holds it.
    const int32_t holderSlot = next.findName(block, name);
    Record& r = records_[id];
    r.link = nextIds(block)[static_cast<std::size_t>(holderSlot)];
    r.flags = r.flags | kDropped;
    auto same = [&](int32_t slot) {
      const std::string_view held = next.slotBytes(block, slot);
      return bytes.size() == held.size() && sameBytes(bytes.data(), held.data(), bytes.size());
    };
    bool equal = same(holderSlot);
    if (!equal && lastStep_ && inputOf(r.link) == stepInput_) {
      // The last input's copies all stand: any of them may have the bytes.
      for (int32_t s = next.findNameAfter(block, name, holderSlot); s >= 0 && !equal; s = next.findNameAfter(block, name, s))
        equal = same(s);
    }
    if (equal) {
      r.flags = r.flags | kEqual;
    } else if (!lastStep_ || inputOf(r.link) != stepInput_) {
      // The holder may yet be dropped itself (on the last step too, when it
      // was laid under a block whose Block_ID comes again), and the version
      // that stands is known only at the end: this one is remembered by its
      // fingerprint.
      r.fingerprint = static_cast<uint32_t>(fingerprints_.size());
      fingerprints_.push_back(fingerprint_(bytes));
    }
  }

  // The first version that stands for a string, and whether its bytes are
  // those of a version that stands.
  std::pair<Id, bool> settle(Id id, const StringTable& result);
  // Whether a fingerprint is that of a copy of the winner's name that
  // stands: the winner, or a later copy of the last input.
  bool standsAmongCopies(const Fingerprint& print, Id winner, const StringTable& result);

  // The fingerprint of a string of the result, taken once.
  const Fingerprint& finalFingerprint(Id id, const StringTable& result) {
    Record& r = records_[id];
    if (r.fingerprint == kNone) {
      const Place w = placeOf(id);
      r.fingerprint = static_cast<uint32_t>(fingerprints_.size());
      fingerprints_.push_back(fingerprint_(result.slotBytes(w.block, w.slot)));
    }
    return fingerprints_[r.fingerprint];
  }

  struct Place {
    int32_t block, slot;
  };
  Place placeOf(Id id) const {
    const Id at = records_[id].link;
    return {static_cast<int32_t>(at / kSlotsPerBlock), static_cast<int32_t>(at % kSlotsPerBlock)};
  }

  using Ids = std::array<std::vector<Id>, kBlockCount>;  // by block, then slot
  Ids current_, next_;
  std::vector<std::pair<int32_t, int64_t>> trailing_;
  int32_t stepInput_ = 0;
  bool lastStep_ = false;
  std::vector<int32_t> fileOf_;
  int64_t namelessDropped_ = 0;
  Fingerprinter fingerprint_;
  // In chunks, so that growing never holds two copies.
  std::deque<Record> records_;
  std::deque<Fingerprint> fingerprints_;
};

std::pair<LoadOrderTracker::Id, bool> LoadOrderTracker::settle(Id id, const StringTable& result) {
  Record& r = records_[id];
  if (r.flags & kFinal) return {id, true};
  if (r.flags & kSettled) return {r.link, (r.flags & kIdentical) != 0};
  const auto [winner, holderIdentical] = settle(r.link, result);
  bool identical = (r.flags & kEqual) && holderIdentical;
  if (!(r.flags & kEqual) && winner != r.link) identical = standsAmongCopies(fingerprints_[r.fingerprint], winner, result);
  r.link = winner;
  r.flags = r.flags | kSettled | (identical ? kIdentical : 0);
  return {winner, identical};
}

bool LoadOrderTracker::standsAmongCopies(const Fingerprint& print, Id winner, const StringTable& result) {
  if (print == finalFingerprint(winner, result)) return true;
  const Place w = placeOf(winner);
  const StringName name = result.hashedName(result.slotName(w.block, w.slot));
  const auto& ids = current_[static_cast<std::size_t>(w.block)];
  for (int32_t s = result.findNameAfter(w.block, name, w.slot); s >= 0; s = result.findNameAfter(w.block, name, s))
    if (print == finalFingerprint(ids[static_cast<std::size_t>(s)], result)) return true;
  return false;
}

void LoadOrderTracker::resolve(const StringTable& result, MergeModel& model) {
  for (int32_t block = 0; block < kBlockCount; ++block) {
    const auto& ids = current_[static_cast<std::size_t>(block)];
    for (std::size_t slot = 0; slot < ids.size(); ++slot) {
      Record& r = records_[ids[slot]];
      r.flags = r.flags | kFinal;
      r.link = static_cast<Id>(block * kSlotsPerBlock) + static_cast<Id>(slot);
    }
  }
  auto fileOf = [&](int32_t input) {
    return static_cast<std::size_t>(input) < fileOf_.size() ? fileOf_[static_cast<std::size_t>(input)] : input;
  };
  std::vector<std::pair<Id, int32_t>> lost;  // the version that stands, an input that lost bytes
  for (Id id = 0; id < records_.size(); ++id) {
    if (!(records_[id].flags & kDropped)) continue;
    const auto [winner, identical] = settle(id, result);
    const Record& r = records_[id];
    const Place place = placeOf(winner);
    if (inputOf(winner) == inputOf(id)) {
      model.repeats.push_back(
          Repeat{place.block, place.slot, inputOf(id), records_[winner].index, r.index, false, identical});
    } else if (identical) {
      ++model.identicalDuplicates;
    } else if (fileOf(inputOf(winner)) == fileOf(inputOf(id))) {
      // The same file, named again in the load order: its copy was lost as
      // the winner's own later copy is.
      model.repeats.push_back(
          Repeat{place.block, place.slot, inputOf(winner), records_[winner].index, r.index, false, false});
    } else {
      lost.emplace_back(winner, inputOf(id));
    }
  }
  // The last input's repeated names stand, every copy.
  for (int32_t block = 0; block < kBlockCount; ++block) {
    const auto& ids = current_[static_cast<std::size_t>(block)];
    for (std::size_t slot = 0; slot < ids.size(); ++slot) {
      const Record& first = records_[ids[slot]];
      const std::string_view nameBytes = result.slotName(block, static_cast<int32_t>(slot));
      if (static_cast<int32_t>(first.input) != stepInput_ || nameBytes.empty()) continue;
      const StringName name = result.hashedName(nameBytes);
      if (result.findName(block, name) != static_cast<int32_t>(slot)) continue;  // not the first copy
      for (int32_t s = result.findNameAfter(block, name, static_cast<int32_t>(slot)); s >= 0;
           s = result.findNameAfter(block, name, s)) {
        const Record& later = records_[ids[static_cast<std::size_t>(s)]];
        if (static_cast<int32_t>(later.input) != stepInput_) continue;
        model.repeats.push_back(Repeat{block, static_cast<int32_t>(slot), stepInput_, first.index, later.index, true,
                                       result.slotBytes(block, static_cast<int32_t>(slot)) == result.slotBytes(block, s)});
      }
    }
  }
  // Ordered by where the version that stands is, then by input.
  auto placeKey = [&](Id id) { return records_[id].link; };
  std::sort(lost.begin(), lost.end(), [&](const auto& a, const auto& b) {
    return std::pair(placeKey(a.first), a.second) < std::pair(placeKey(b.first), b.second);
  });
  lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
  for (std::size_t i = 0; i < lost.size();) {
    const Id winner = lost[i].first;
    const Place place = placeOf(winner);
    Conflict conflict{place.block, place.slot, inputOf(winner), {}};
    for (; i < lost.size() && lost[i].first == winner; ++i) conflict.losers.push_back(lost[i].second);
    model.conflicts.push_back(std::move(conflict));
  }
  auto repeatKey = [](const Repeat& r) { return std::tie(r.block, r.slot, r.laterString, r.input); };
  std::sort(model.repeats.begin(), model.repeats.end(),
            [&](const Repeat& a, const Repeat& b) { return repeatKey(a) < repeatKey(b); });
  // A file named twice loses a later copy once.
  model.repeats.erase(std::unique(model.repeats.begin(), model.repeats.end(),
                                  [&](const Repeat& a, const Repeat& b) { return repeatKey(a) == repeatKey(b); }),
                      model.repeats.end());
  model.namelessDropped = namelessDropped_;
  model.trailing = trailing_;
  std::sort(model.trailing.begin(), model.trailing.end());
  for (int32_t block = 0; block < kBlockCount; ++block) {
    if (!result.isPresent(block)) continue;
    MergeModel::Block b{block, {}};
    for (Id id : current_[static_cast<std::size_t>(block)]) b.sources.push_back(inputOf(id));
    model.blocks.push_back(std::move(b));
  }
}

namespace {

// The first input, read under the second.
class TrackedBackground final : public BackgroundMerger {
 public:
  TrackedBackground(StringTable& table, LoadOrderTracker& tracker, int32_t input)
      : BackgroundMerger(table), tracker_(tracker), input_(input) {}

 private:
  void added(const StringRecord& string, int32_t) override {
    tracker_.keptFromFile(input_, string.block, string.index);
  }
  void skipped(const StringRecord& string, const StringName& name) override {
    const std::string_view bytes(reinterpret_cast<const char*>(string.bytes),
                                 static_cast<std::size_t>(string.layout.length));
    tracker_.droppedFromFile(input_, string.block, string.index, bytes, name, table_);
  }
  void trailingBytes(int64_t, int64_t count) override { tracker_.trailing(input_, count); }
  LoadOrderTracker& tracker_;
  int32_t input_;
};

}  // namespace

// An input read as the foreground of its step, with the merge so far laid
// under each of its blocks as soon as the file has passed it, and that block
// of the merge so far given back: memory holds about one merge, not two.
//
// A file written by a merge has its blocks in ascending order, each once.
// A Block_ID met again after its block was laid under takes back what was
// laid there and lays it again at the end, so any file merges the same.
class LayingForeground final : public ForegroundLoader {
 public:
  LayingForeground(LoadOrderMerge& merge, int32_t input)
      : ForegroundLoader(*merge.next_), merge_(merge), tracker_(*merge.tracker_), input_(input) {}

  void blockHeader(int32_t block, int32_t size, int64_t offset) override {
    while (laidUpTo_ < block) layUnder(laidUpTo_++);
    if (block < laidUpTo_ && laid_[static_cast<std::size_t>(block)]) takeBack(block);
    ForegroundLoader::blockHeader(block, size, offset);
  }

  // Once the whole file is read: the blocks not yet laid under.
  void finish() {
    while (laidUpTo_ < kBlockCount) layUnder(laidUpTo_++);
    for (int32_t block = 0; block < kBlockCount; ++block)
      if (!laid_[static_cast<std::size_t>(block)]) layUnder(block);
  }

  // The lowest block that overflowed, or -1.
  int32_t overflow() const { return overflow_; }

 private:
  void kept(const StringRecord& string, int32_t) override {
    tracker_.keptFromFile(input_, string.block, string.index);
  }
  void trailingBytes(int64_t, int64_t count) override { tracker_.trailing(input_, count); }

  // Offers one string of the merge so far; false when the block is full.
  bool offer(int32_t block, std::string_view bytes, std::string_view nameBytes, LoadOrderTracker::Id id) {
    const StringName name = table_.hashedName(nameBytes);
    switch (offerBackgroundString(table_, block, reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<int32_t>(bytes.size()), name)) {
      case Offer::kAdded:
        tracker_.keptFromMerge(block, id);
        return true;
      case Offer::kSkipped:
        tracker_.droppedFromMerge(id, block, bytes, name, table_);
        return true;
      case Offer::kBlockFull:
        break;
    }
    if (overflow_ < 0 || block < overflow_) overflow_ = block;
    return false;
  }

  void layUnder(int32_t block) {
    StringTable& below = *merge_.current_;
    const std::size_t b = static_cast<std::size_t>(block);
    laid_[b] = true;
    foreground_[b] = table_.firstEmptySlot(block);
    if (!held_[b].ids.empty()) {  // laid once already: lay again what was taken back
      Held held = std::move(held_[b]);
      held_[b] = Held();
      std::size_t at = 0;
      for (std::size_t i = 0; i < held.ids.size(); ++i) {
        const auto* string = reinterpret_cast<const uint8_t*>(held.bytes.data() + at);
        const std::string_view bytes(held.bytes.data() + at, static_cast<std::size_t>(layoutOf(string).length));
        at += bytes.size();
        if (!offer(block, bytes, *nameInString(string, layoutOf(string)), held.ids[i])) return;
      }
      return;
    }
    for (int32_t slot = 0; slot < below.firstEmptySlot(block); ++slot)
      if (!offer(block, below.slotBytes(block, slot), below.slotName(block, slot), tracker_.currentId(block, slot)))
        return;
    below.releaseBlock(block);
  }

  // The block's Block_ID is met again: what was laid under it comes out, to
  // be laid again below all of the file's strings.
  void takeBack(int32_t block) {
    const std::size_t b = static_cast<std::size_t>(block);
    laid_[b] = false;
    const int32_t from = foreground_[b];
    Held held;
    for (int32_t slot = from; slot < table_.firstEmptySlot(block); ++slot) held.bytes.append(table_.slotBytes(block, slot));
    held.ids = tracker_.takeNextIds(block, from);
    table_.truncateBlock(block, from);
    held_[b] = std::move(held);
  }

  struct Held {
    std::string bytes;  // back to back
    std::vector<LoadOrderTracker::Id> ids;
  };

  LoadOrderMerge& merge_;
  LoadOrderTracker& tracker_;
  int32_t input_;
  int32_t laidUpTo_ = 0;                        // every block below has been laid under
  std::array<bool, kBlockCount> laid_{};
  std::array<int32_t, kBlockCount> foreground_{};  // the file's strings in each block when it was laid
  std::array<Held, kBlockCount> held_;
  int32_t overflow_ = -1;
};

LoadOrderMerge::LoadOrderMerge() : current_(std::make_unique<StringTable>()) {}

LoadOrderMerge::~LoadOrderMerge() = default;

void LoadOrderMerge::releaseTables() {
  for (StringTable* table : {current_.get(), next_.get()})
    if (table != nullptr)
      for (int32_t block = 0; block < kBlockCount; ++block) table->releaseBlock(block);
  tracker_.reset();
  model_ = MergeModel();
  if (const MemoryAdvice& advice = memoryAdvice(); advice.trim != nullptr) advice.trim();
}

std::optional<MergeFailure> LoadOrderMerge::run(Env& env, const std::vector<std::string>& paths) {
  model_ = MergeModel();
  tracker_ = std::make_unique<LoadOrderTracker>();
  const int32_t last = static_cast<int32_t>(paths.size()) - 1;
  // Inputs that are one file, however their paths are spelled.
  std::vector<int32_t> fileOf;
  std::vector<std::optional<FileIdentity>> identities;
  for (const std::string& path : paths) {
    FileIdentity identity;
    identities.push_back(env.identify(path, identity).ok() ? std::optional(identity) : std::nullopt);
    const auto same = std::find(identities.begin(), identities.end() - 1, identities.back());
    fileOf.push_back(identities.back() && same != identities.end() - 1
                         ? static_cast<int32_t>(same - identities.begin())
                         : static_cast<int32_t>(identities.size() - 1));
  }
  tracker_->setFiles(std::move(fileOf));
  auto read = [&](int32_t input, DatabaseVisitor& visitor) -> std::optional<MergeFailure> {
    const std::string& path = paths[static_cast<std::size_t>(input)];
    if (std::optional<Fault> fault = readDatabase(env, path, visitor)) return MergeFailure{*fault, input};
    return std::nullopt;
  };

  // The first step reads both of its databases from their files, as the
  // two-file merge does: the second as the foreground, the first under it.
  current_->clear();
  tracker_->beginStep(1, last == 1);
  struct TrackedForeground final : ForegroundLoader {
    TrackedForeground(StringTable& table, LoadOrderTracker& tracker)
        : ForegroundLoader(table), tracker(tracker) {}
    void kept(const StringRecord& string, int32_t) override { tracker.keptFromFile(1, string.block, string.index); }
    void trailingBytes(int64_t, int64_t count) override { tracker.trailing(1, count); }
    LoadOrderTracker& tracker;
  } fore(*current_, *tracker_);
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
  // under it block by block, as a written and read back file would be.
  for (int32_t input = 2; input <= last; ++input) {
    if (!next_) next_ = std::make_unique<StringTable>();
    next_->clear();
    tracker_->beginStep(input, input == last);
    LayingForeground loader(*this, input);
    if (auto failure = read(input, loader)) return failure;
    loader.finish();
    if (loader.overflow() >= 0) {
      const std::string& path = paths[static_cast<std::size_t>(input)];
      return MergeFailure{Fault{Fault::Kind::kMergeOverflow, path, loader.overflow()}, input};
    }
    current_->clear();
    std::swap(current_, next_);
    tracker_->endStep();
  }

  tracker_->resolve(*current_, model_);
  return std::nullopt;
}

}  // namespace tessivar
