#include "core/table_loaders.h"

namespace tessivar {

void ForegroundLoader::blockHeader(int32_t block, int32_t size, int64_t offset) {
  table_.markPresent(block);
  ProgressVisitor::blockHeader(block, size, offset);
}

bool ForegroundLoader::head(const StringRecord& string) {
  if (!table_.hasRoom(string.block)) return false;
  if (followsStrings_) progress_.foregroundStringRead(string.layout.size, string.index);
  return true;
}

bool ForegroundLoader::body(const StringRecord& string) {
  const int32_t slot = table_.firstEmptySlot(string.block);
  table_.append(string.block, string.bytes, string.layout.length, table_.hashedName(string.name));
  kept(string, slot);
  return true;
}

bool BackgroundMerger::head(const StringRecord& string) {
  if (followsStrings_) progress_.backgroundStringRead(string.layout.size, string.index);
  return true;
}

bool BackgroundMerger::body(const StringRecord& string) {
  const StringName name = table_.hashedName(string.name);
  const int32_t slot = table_.firstEmptySlot(string.block);
  switch (offerBackgroundString(table_, string.block, string.bytes, string.layout.length, name)) {
    case Offer::kBlockFull:
      return false;
    case Offer::kSkipped:
      if (followsStrings_) progress_.stringSkipped(string.name);
      skipped(string, name);
      return true;
    case Offer::kAdded:
      if (followsStrings_) progress_.stringAdded(string.name);
      added(string, slot);
      return true;
  }
  return true;
}

}  // namespace tessivar
