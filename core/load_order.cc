#include "core/load_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <tuple>

#include "core/database_reader.h"
#include "core/memory_advice.h"
#include "core/table_loaders.h"
#include "core/version_diff.h"
#include "core/visitor_pair.h"

namespace tessivar {

int32_t MergeModel::latestLoser(const Conflict& conflict) const {
  for (std::size_t w = loserWords(); w-- > 0;)
    if (const uint64_t bits = loserSets[conflict.losersAt + w]; bits != 0)
      return static_cast<int32_t>(w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits)));
  return -1;
}

std::vector<int32_t> MergeModel::losersOf(const Conflict& conflict) const {
  std::vector<int32_t> losers;
  forEachLoser(conflict, [&](int32_t input) { losers.push_back(input); });
  return losers;
}

// The load order is read last file first: the last as a foreground, every
// one before it as a background under what the later ones left. The table
// that comes of it is the chain's, string for string and slot for slot: a
// string stands where the latest file that names it put it, and a file's
// strings that a later file lacks follow those of the later files, in the
// file's order, first copies only.
//
// Read this way, every version dropped meets the version of its name that
// stands in the end, and is compared with it then, byte for byte. What is
// kept is a few bytes for each string that stands, whatever the number of
// files. A chain of merges that would fail (a file that cannot be read, a
// block that overflows in some step) is left to the chain itself, below,
// to name the failure as chained runs would.
class LoadOrderTracker {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  LoadOrderTracker(int32_t inputs, std::vector<int32_t> fileOf)
      : inputs_(inputs), fileOf_(std::move(fileOf)), copies_(static_cast<std::size_t>(inputs)),
        names_(static_cast<std::size_t>(inputs)) {
    model_.inputs = inputs;
  }

  // The file read now.
  void beginInput(int32_t input) {
    input_ = static_cast<uint32_t>(input);
    inputCopies_ = copies_[input_].data();
    inputNames_ = names_[input_].data();
  }

  // A string of the last input stands at `slot` of the table: the first
  // of its name there, or a later copy.
  void keptFromLast(const StringRecord& string, int32_t slot, const StringName& name, const StringTable& table) {
    const bool first = !name.bytes.empty() && table.isFirstOfName(string.block, slot, name);
    standing(string.block).push_back(Standing{input_, string.index, first ? input_ : kNone, kNone, 0});
    ++copies(string.block);
    if (first) ++names(string.block);
    if (!first && !name.bytes.empty()) lastRepeats_ = true;
  }

  // A string of an earlier input was added to the table.
  void added(const StringRecord& string) {
    standing(string.block).push_back(Standing{input_, string.index, input_, kNone, 0});
    ++copies(string.block);
    ++names(string.block);
  }

  // A string of an earlier input was not added: the table holds its name,
  // or it has none.
  void skipped(const StringRecord& string, const StringName& name, int32_t slot, const StringTable& table);

  void trailing(int64_t count) { model_.trailing.emplace_back(static_cast<int32_t>(input_), count); }

  // Where the chain would first overflow, as counted from what each file
  // holds: the strings of each block of step s are the file's own (every
  // copy) and, once each, the names of the files before it that it lacks.
  // The step's input and the lowest block, or nothing where every step fits.
  std::optional<std::pair<int32_t, int32_t>> firstOverflow() const;

  // The report, once every file is read.
  MergeModel finish(const StringTable& table);

 private:
  // What is known of a string that stands.
  struct Standing {
    uint32_t input;
    int32_t index;     // under its block header
    uint32_t seenIn;   // the earliest input read so far that names it (first copies only)
    uint32_t losers;   // where the inputs that lost bytes to it start in loserSets, or kNone
    uint16_t differs;  // how many bytes the latest loser's version differs by
  };
  std::vector<Standing>& standing(int32_t block) { return standing_[static_cast<std::size_t>(block)]; }
  int32_t& copies(int32_t block) { return inputCopies_[block]; }
  int32_t& names(int32_t block) { return inputNames_[block]; }

  int32_t inputs_;
  uint32_t input_ = 0;
  bool lastRepeats_ = false;  // the last input holds a name more than once in a block
  std::vector<int32_t> fileOf_;
  std::array<std::vector<Standing>, kBlockCount> standing_;
  // Per input and block: its strings, and its names, each once.
  std::vector<std::array<int32_t, kBlockCount>> copies_, names_;
  int32_t* inputCopies_ = nullptr;  // the input's own
  int32_t* inputNames_ = nullptr;
  MergeModel model_;
};

void LoadOrderTracker::skipped(const StringRecord& string, const StringName& name, int32_t slot,
                               const StringTable& table) {
  const int32_t block = string.block;
  ++copies(block);
  if (name.bytes.empty()) {  // a background never adds a string without a name
    ++model_.namelessDropped;
    return;
  }
  Standing& winner = standing(block)[static_cast<std::size_t>(slot)];
  if (winner.seenIn != input_) {
    winner.seenIn = input_;
    ++names(block);
  }
  const std::string_view bytes(reinterpret_cast<const char*>(string.bytes), static_cast<std::size_t>(string.layout.length));
  auto same = [&](int32_t s) {
    return bytes.size() == table.slotLength(block, s) && sameBytes(bytes.data(), table.slot(block, s), bytes.size());
  };
  // The last input's copies all stand: any of them may have the bytes.
  bool identical = same(slot);
  if (!identical && lastRepeats_ && winner.input == static_cast<uint32_t>(inputs_ - 1))
    for (int32_t s = table.findNameAfter(block, name, slot); s >= 0 && !identical; s = table.findNameAfter(block, name, s))
      identical = same(s);
  const int32_t input = static_cast<int32_t>(input_);
  if (winner.input == input_) {
    model_.repeats.push_back(Repeat{block, slot, input, winner.index, string.index, false, identical});
  } else if (identical) {
    ++model_.identicalDuplicates;
  } else if (fileOf_[input_] == fileOf_[winner.input]) {
    // The same file, named again in the load order: its copy was lost as
    // the winner's own later copy is.
    model_.repeats.push_back(
        Repeat{block, slot, static_cast<int32_t>(winner.input), winner.index, string.index, false, false});
  } else {
    // Files are read last first: the first to lose is the latest, whose
    // version the winner displaced. Its difference is measured.
    if (winner.losers == kNone) {
      winner.losers = static_cast<uint32_t>(model_.loserSets.size());
      for (std::size_t w = 0; w < model_.loserWords(); ++w) model_.loserSets.push_back(0);
      const std::string_view stands = table.slotBytes(block, slot);
      const StringLayout standing = layoutOf(reinterpret_cast<const uint8_t*>(stands.data()));
      winner.differs = static_cast<uint16_t>(differingPayloadBytes(
          bytes.substr(static_cast<std::size_t>(string.layout.length - string.layout.size)),
          stands.substr(static_cast<std::size_t>(standing.length - standing.size)), name.bytes.size() + 1));
    }
    model_.loserSets[winner.losers + input_ / 64] |= uint64_t{1} << (input_ % 64);
  }
}

std::optional<std::pair<int32_t, int32_t>> LoadOrderTracker::firstOverflow() const {
  std::optional<std::pair<int32_t, int32_t>> first;
  for (int32_t block = 0; block < kBlockCount; ++block) {
    const std::size_t b = static_cast<std::size_t>(block);
    // How many names have their earliest file at each input.
    std::vector<int32_t> earliest(static_cast<std::size_t>(inputs_), 0);
    for (const Standing& s : standing_[b])
      if (s.seenIn != kNone) ++earliest[s.seenIn];
    int32_t namesSoFar = 0;  // the names of the files up to this one
    for (int32_t s = 0; s < inputs_ && (!first || s < first->first); ++s) {
      const std::size_t i = static_cast<std::size_t>(s);
      namesSoFar += earliest[i];
      if (s > 0 && copies_[i][b] + namesSoFar - names_[i][b] > kSlotsPerBlock) first = std::pair(s, block);
    }
  }
  return first;
}

MergeModel LoadOrderTracker::finish(const StringTable& table) {
  for (int32_t block = 0; block < kBlockCount; ++block) {
    const auto& strings = standing_[static_cast<std::size_t>(block)];
    for (std::size_t slot = 0; slot < strings.size(); ++slot)
      if (strings[slot].losers != kNone)
        model_.conflicts.push_back(
            Conflict{block, static_cast<int32_t>(slot), static_cast<int32_t>(strings[slot].input), strings[slot].losers,
                     strings[slot].differs});
  }
  // The last input's repeated names stand, every copy.
  const uint32_t last = static_cast<uint32_t>(inputs_ - 1);
  for (int32_t block = 0; block < kBlockCount && lastRepeats_; ++block) {
    const auto& strings = standing_[static_cast<std::size_t>(block)];
    for (std::size_t slot = 0; slot < strings.size(); ++slot) {
      const Standing& first = strings[slot];
      if (first.input != last || first.seenIn == kNone) continue;  // not the first copy of a name
      const StringName name = table.hashedName(table.slotName(block, static_cast<int32_t>(slot)));
      for (int32_t s = table.findNameAfter(block, name, static_cast<int32_t>(slot)); s >= 0;
           s = table.findNameAfter(block, name, s)) {
        const Standing& later = strings[static_cast<std::size_t>(s)];
        if (later.input != last) continue;
        model_.repeats.push_back(Repeat{block, static_cast<int32_t>(slot), static_cast<int32_t>(last), first.index,
                                        later.index, true,
                                        table.slotBytes(block, static_cast<int32_t>(slot)) == table.slotBytes(block, s)});
      }
    }
  }
  auto repeatKey = [](const Repeat& r) { return std::tie(r.block, r.slot, r.laterString, r.input); };
  std::sort(model_.repeats.begin(), model_.repeats.end(),
            [&](const Repeat& a, const Repeat& b) { return repeatKey(a) < repeatKey(b); });
  // A file named twice loses a later copy once.
  model_.repeats.erase(std::unique(model_.repeats.begin(), model_.repeats.end(),
                                   [&](const Repeat& a, const Repeat& b) { return repeatKey(a) == repeatKey(b); }),
                       model_.repeats.end());
  std::sort(model_.trailing.begin(), model_.trailing.end());
  for (int32_t block = 0; block < kBlockCount; ++block) {
    if (!table.isPresent(block)) continue;
    MergeModel::Block b{block, {}};
    b.sources.reserve(standing_[static_cast<std::size_t>(block)].size());
    for (const Standing& s : standing_[static_cast<std::size_t>(block)]) b.sources.push_back(static_cast<int32_t>(s.input));
    model_.blocks.push_back(std::move(b));
  }
  return std::move(model_);
}

namespace {

// The last input, every string kept.
class LastInput final : public ForegroundLoader {
 public:
  LastInput(StringTable& table, LoadOrderTracker& tracker) : ForegroundLoader(table), tracker_(tracker) {}

 private:
  void kept(const StringRecord& string, int32_t slot, const StringName& name) override {
    tracker_.keptFromLast(string, slot, name, table_);
  }
  void trailingBytes(int64_t, int64_t count) override { tracker_.trailing(count); }
  LoadOrderTracker& tracker_;
};

// An earlier input, under the later ones.
class EarlierInput final : public BackgroundMerger {
 public:
  EarlierInput(StringTable& table, LoadOrderTracker& tracker) : BackgroundMerger(table), tracker_(tracker) {}

 private:
  void added(const StringRecord& string, int32_t) override { tracker_.added(string); }
  void skipped(const StringRecord& string, const StringName& name, int32_t holder) override {
    tracker_.skipped(string, name, holder, table_);
  }
  void trailingBytes(int64_t, int64_t count) override { tracker_.trailing(count); }
  LoadOrderTracker& tracker_;
};

// A file read as the foreground of its step, with the merge so far laid
// under each of its blocks as soon as the file has passed it, and that block
// of the merge so far given back.
//
// A file written by a merge has its blocks in ascending order, each once.
// A Block_ID met again after its block was laid under takes back what was
// laid there and lays it again at the end, so any file merges the same.
class LayingForeground final : public ForegroundLoader {
 public:
  LayingForeground(StringTable& below, StringTable& table) : ForegroundLoader(table), below_(below) {}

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
  // Offers one string of the merge so far; false when the block is full.
  bool offer(int32_t block, std::string_view bytes, std::string_view nameBytes) {
    if (offerBackgroundString(table_, block, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()), table_.hashedName(nameBytes)) != Offer::kBlockFull)
      return true;
    if (overflow_ < 0 || block < overflow_) overflow_ = block;
    return false;
  }

  void layUnder(int32_t block) {
    const std::size_t b = static_cast<std::size_t>(block);
    laid_[b] = true;
    foreground_[b] = table_.firstEmptySlot(block);
    if (!held_[b].empty()) {  // laid once already: lay again what was taken back
      const std::string held = std::move(held_[b]);
      held_[b].clear();
      for (std::size_t at = 0; at < held.size();) {
        const auto* string = reinterpret_cast<const uint8_t*>(held.data() + at);
        const std::string_view bytes(held.data() + at, static_cast<std::size_t>(layoutOf(string).length));
        at += bytes.size();
        if (!offer(block, bytes, *nameInString(string, layoutOf(string)))) return;
      }
      return;
    }
    for (int32_t slot = 0; slot < below_.firstEmptySlot(block); ++slot)
      if (!offer(block, below_.slotBytes(block, slot), below_.slotName(block, slot))) return;
    below_.releaseBlock(block);
  }

  // The block's Block_ID is met again: what was laid under it comes out, to
  // be laid again below all of the file's strings.
  void takeBack(int32_t block) {
    const std::size_t b = static_cast<std::size_t>(block);
    laid_[b] = false;
    const int32_t from = foreground_[b];
    std::string held;
    for (int32_t slot = from; slot < table_.firstEmptySlot(block); ++slot) held.append(table_.slotBytes(block, slot));
    table_.truncateBlock(block, from);
    held_[b] = std::move(held);
  }

  StringTable& below_;
  int32_t laidUpTo_ = 0;  // every block below has been laid under
  std::array<bool, kBlockCount> laid_{};
  std::array<int32_t, kBlockCount> foreground_{};  // the file's strings in each block when it was laid
  std::array<std::string, kBlockCount> held_;      // strings taken back, back to back
  int32_t overflow_ = -1;
};

}  // namespace

LoadOrderMerge::LoadOrderMerge() : current_(std::make_unique<StringTable>()) {}

LoadOrderMerge::~LoadOrderMerge() = default;

void LoadOrderMerge::releaseTables() {
  for (StringTable* table : {current_.get(), next_.get()})
    if (table != nullptr)
      for (int32_t block = 0; block < kBlockCount; ++block) table->releaseBlock(block);
  model_ = MergeModel();
  if (const MemoryAdvice& advice = memoryAdvice(); advice.trim != nullptr) advice.trim();
}

std::optional<MergeFailure> LoadOrderMerge::run(Env& env, const std::vector<std::string>& paths, Alongside* alongside) {
  model_ = MergeModel();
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

  LoadOrderTracker tracker(last + 1, std::move(fileOf));
  current_->clear();
  std::optional<MergeFailure> failure;
  for (int32_t input = last; input >= 0 && !failure; --input) {
    tracker.beginInput(input);
    const std::string& path = paths[static_cast<std::size_t>(input)];
    std::optional<Fault> fault;
    DatabaseVisitor* also = alongside != nullptr ? alongside->visitorFor(input) : nullptr;
    auto read = [&](DatabaseVisitor& reader) {
      if (also == nullptr) return readDatabase(env, path, reader);
      VisitorPair both(reader, *also);
      return readDatabase(env, path, both);
    };
    if (input == last) {
      LastInput reader(*current_, tracker);
      fault = read(reader);
    } else {
      EarlierInput reader(*current_, tracker);
      fault = read(reader);
    }
    if (alongside != nullptr) alongside->finished(input, fault);
    // A block full here is full in the chain's last step, if not before.
    if (fault && fault->kind == Fault::Kind::kTooManyStrings && input != last)
      failure = MergeFailure{Fault{Fault::Kind::kMergeOverflow, paths.back(), fault->block}, last};
    else if (fault)
      failure = MergeFailure{*fault, input};
  }
  if (!failure) {
    const auto overflow = tracker.firstOverflow();
    if (!overflow) {
      model_ = tracker.finish(*current_);
      return std::nullopt;
    }
    failure = MergeFailure{Fault{Fault::Kind::kMergeOverflow, paths[static_cast<std::size_t>(overflow->first)],
                                 overflow->second},
                           overflow->first};
  }
  // Which failure chained runs would meet first, the chain itself says. Only
  // where a file reads otherwise the second time does it hold.
  if (auto first = chainFailure(env, paths)) return first;
  return failure;
}

// The chain itself, step by step, for where it stops: the first file that
// cannot be read, or the first step whose merge overflows, in load order.
std::optional<MergeFailure> LoadOrderMerge::chainFailure(Env& env, const std::vector<std::string>& paths) {
  const int32_t last = static_cast<int32_t>(paths.size()) - 1;
  auto read = [&](int32_t input, DatabaseVisitor& visitor) -> std::optional<MergeFailure> {
    const std::string& path = paths[static_cast<std::size_t>(input)];
    if (std::optional<Fault> fault = readDatabase(env, path, visitor)) return MergeFailure{*fault, input};
    return std::nullopt;
  };
  // The first step reads both of its databases from their files, as the
  // two-file merge does: the second as the foreground, the first under it.
  current_->clear();
  ForegroundLoader fore(*current_);
  if (auto failure = read(1, fore)) return failure;
  BackgroundMerger back(*current_);
  if (auto failure = read(0, back)) {
    // Only a full block stops a background: the first file overflowed
    // under the second.
    if (failure->fault.kind == Fault::Kind::kTooManyStrings)
      return MergeFailure{Fault{Fault::Kind::kMergeOverflow, paths[1], failure->fault.block}, 1};
    return failure;
  }
  // Each later one is read into a table of its own, and the merge so far laid
  // under it block by block, as a written and read back file would be.
  for (int32_t input = 2; input <= last; ++input) {
    if (!next_) next_ = std::make_unique<StringTable>();
    next_->clear();
    LayingForeground loader(*current_, *next_);
    if (auto failure = read(input, loader)) return failure;
    loader.finish();
    if (loader.overflow() >= 0) {
      const std::string& path = paths[static_cast<std::size_t>(input)];
      return MergeFailure{Fault{Fault::Kind::kMergeOverflow, path, loader.overflow()}, input};
    }
    current_->clear();
    std::swap(current_, next_);
  }
  return std::nullopt;
}

}  // namespace tessivar
