// How strings read from a database reach the table: the foreground pass
// keeps every string, the background pass only those whose name the block
// lacks. The merge of a whole load order builds on the same two.
#pragma once

#include <cstdint>

#include "core/database_reader.h"
#include "core/progress.h"
#include "core/string_table.h"

namespace tessivar {

// Hands the reader's findings on to a run's progress.
class ProgressVisitor : public DatabaseVisitor {
 public:
  explicit ProgressVisitor(Progress& progress) : progress_(progress), followsStrings_(progress.followsStrings()) {}
  void formatByteRead() override { progress_.formatByteRead(); }
  void databaseSize(int32_t size) override { progress_.databaseSize(size); }
  void blockStarting() override { progress_.readingBlock(); }
  void blockHeader(int32_t block, int32_t size, int64_t) override { progress_.blockRead(block, size); }
  void stringStarting() override { progress_.readingString(); }
  bool followsStringStarts() const override { return followsStrings_; }

 protected:
  Progress& progress_;
  const bool followsStrings_;  // asked once: a string's steps cost more than its reading
};

// Every string goes into the next slot of its block; a Block_ID met again
// adds its strings after those the block holds, and every block read is
// present, empty or not.
class ForegroundLoader : public ProgressVisitor {
 public:
  ForegroundLoader(StringTable& table, Progress& progress) : ProgressVisitor(progress), table_(table) {}

  void blockHeader(int32_t block, int32_t size, int64_t offset) override;
  uint8_t* stringSpace(int32_t block) override { return table_.freeSpace(block); }
  bool head(const StringRecord& string) override;
  bool body(const StringRecord& string) override;

 protected:
  // The string now stands in slot `slot` of its block.
  virtual void kept(const StringRecord& /*string*/, int32_t /*slot*/) {}

  StringTable& table_;
};

enum class Offer { kAdded, kSkipped, kBlockFull };

// The background rule for one string: foreground strings, and background
// strings met earlier, win; a string without a name is never added.
inline Offer offerBackgroundString(StringTable& table, int32_t block, const uint8_t* bytes, int32_t length,
                                   const StringName& name) {
  if (name.bytes.empty() || table.containsName(block, name)) return Offer::kSkipped;
  if (!table.hasRoom(block)) return Offer::kBlockFull;
  table.markPresent(block);
  table.append(block, bytes, length, name);
  return Offer::kAdded;
}

class BackgroundMerger : public ProgressVisitor {
 public:
  BackgroundMerger(StringTable& table, Progress& progress) : ProgressVisitor(progress), table_(table) {}

  uint8_t* stringSpace(int32_t block) override { return table_.freeSpace(block); }
  bool head(const StringRecord& string) override;
  bool body(const StringRecord& string) override;

 protected:
  virtual void added(const StringRecord& /*string*/, int32_t /*slot*/) {}
  virtual void skipped(const StringRecord& /*string*/, const StringName& /*name*/) {}

  StringTable& table_;
};

}  // namespace tessivar
