/*
 * Passes each string the reader delivers into the table. The foreground loader marks every block
 * whose header it sees as present. It refuses a string in head() when the block is full and
 * appends it in body(), reporting the slot through kept(). The background merger lets
 * offerBackgroundString decide in body() and reports added() or skipped().
 */
#include "core/table_loaders.h"

namespace tessivar {

void ForegroundLoader::blockHeader(int32_t block, int32_t size, int64_t offset) {
  table_.markPresent(block);
  WatchedVisitor::blockHeader(block, size, offset);
}

bool ForegroundLoader::head(const StringRecord& string) {
  if (!table_.hasRoom(string.block)) return false;
  if (followsStrings_) watcher_->head(string);
  return true;
}

bool ForegroundLoader::body(const StringRecord& string) {
  // Read before append(), which moves the block's first empty slot on by one.
  const int32_t slot = table_.firstEmptySlot(string.block);
  const StringName name = table_.hashedName(string.name);
  table_.append(string.block, string.bytes, string.layout.length, name);
  kept(string, slot, name);
  if (followsStrings_) watcher_->body(string);
  return true;
}

bool BackgroundMerger::head(const StringRecord& string) {
  if (followsStrings_) watcher_->head(string);
  return true;
}

bool BackgroundMerger::body(const StringRecord& string) {
  const StringName name = table_.hashedName(string.name);
  // Taken before the offer, because an added string moves the first empty slot past the slot it
  // took.
  const int32_t slot = table_.firstEmptySlot(string.block);
  int32_t holder = -1;
  switch (offerBackgroundString(table_, string.block, string.bytes, string.layout.length, name, &holder)) {
    case Offer::kBlockFull:
      return false;
    case Offer::kSkipped:
      if (followsStrings_) watcher_->backgroundString(string.name, false);
      skipped(string, name, holder);
      return true;
    case Offer::kAdded:
      if (followsStrings_) watcher_->backgroundString(string.name, true);
      added(string, slot);
      return true;
  }
  return true;
}

}  // namespace tessivar
