// How strings read from a database reach the table: the foreground pass
// keeps every string, the background pass only those whose name the block
// lacks. The merge of a whole load order builds on the same two.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/database_reader.h"
#include "core/merge_rules.h"
#include "core/string_table.h"

namespace tessivar {

// What a pass reads, and what the background rule makes of each string,
// for a front end that shows it as it goes. It sees the reader's findings
// after the pass has acted on them; the strings' own steps (stringStarting,
// head, body) only where followsStringStarts(), asked once.
class PassWatcher : public DatabaseVisitor {
 public:
  bool followsStringStarts() const override { return false; }
  // A background string read whole: added to its block, or skipped.
  virtual void backgroundString(std::string_view /*name*/, bool /*added*/) {}
};

// A pass's visitor that hands what it reads on to its watcher, if any.
class WatchedVisitor : public DatabaseVisitor {
 public:
  explicit WatchedVisitor(PassWatcher* watcher)
      : watcher_(watcher), followsStrings_(watcher != nullptr && watcher->followsStringStarts()) {}
  void formatByteRead() override {
    if (watcher_ != nullptr) watcher_->formatByteRead();
  }
  void databaseSize(int32_t size) override {
    if (watcher_ != nullptr) watcher_->databaseSize(size);
  }
  void blockStarting() override {
    if (watcher_ != nullptr) watcher_->blockStarting();
  }
  void blockHeader(int32_t block, int32_t size, int64_t offset) override {
    if (watcher_ != nullptr) watcher_->blockHeader(block, size, offset);
  }
  void stringStarting() override {
    if (followsStrings_) watcher_->stringStarting();
  }
  bool followsStringStarts() const override { return followsStrings_; }

 protected:
  PassWatcher* watcher_;
  const bool followsStrings_;  // asked once: a string's steps cost more than its reading
};

// Every string goes into the next slot of its block; a Block_ID met again
// adds its strings after those the block holds, and every block read is
// present, empty or not.
class ForegroundLoader : public WatchedVisitor {
 public:
  explicit ForegroundLoader(StringTable& table, PassWatcher* watcher = nullptr)
      : WatchedVisitor(watcher), table_(table) {}

  void blockHeader(int32_t block, int32_t size, int64_t offset) override;
  uint8_t* stringSpace(int32_t block) override { return table_.freeSpace(block); }
  bool head(const StringRecord& string) override;
  bool body(const StringRecord& string) override;

 protected:
  // The string now stands in slot `slot` of its block, under its name.
  virtual void kept(const StringRecord& /*string*/, int32_t /*slot*/, const StringName& /*name*/) {}

  StringTable& table_;
};

enum class Offer { kAdded, kSkipped, kBlockFull };

// The background rule for one string: foreground strings, and background
// strings met earlier, win; a string without a name is never added. Where
// the block holds the name, `holder` is set to the slot that holds it.
inline Offer offerBackgroundString(StringTable& table, int32_t block, const uint8_t* bytes, int32_t length,
                                   const StringName& name, int32_t* holder = nullptr) {
  const bool named = !name.bytes.empty();
  const int32_t held = named ? table.findName(block, name) : -1;
  if (holder != nullptr) *holder = held;
  if (!takesSlot(ReadAs::kBackground, named, held >= 0)) return Offer::kSkipped;
  if (!table.hasRoom(block)) return Offer::kBlockFull;
  table.markPresent(block);
  table.append(block, bytes, length, name);
  return Offer::kAdded;
}

class BackgroundMerger : public WatchedVisitor {
 public:
  explicit BackgroundMerger(StringTable& table, PassWatcher* watcher = nullptr)
      : WatchedVisitor(watcher), table_(table) {}

  uint8_t* stringSpace(int32_t block) override { return table_.freeSpace(block); }
  bool head(const StringRecord& string) override;
  bool body(const StringRecord& string) override;

 protected:
  virtual void added(const StringRecord& /*string*/, int32_t /*slot*/) {}
  // `holder`: the slot that holds its name, or -1 where it has none.
  virtual void skipped(const StringRecord& /*string*/, const StringName& /*name*/, int32_t /*holder*/) {}

  StringTable& table_;
};

}  // namespace tessivar
