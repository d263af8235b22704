// The one database a run holds: 10 blocks of 2000 slots of 2000 bytes, each
// occupied slot holding a string byte for byte as it stood in its file, and
// the BlockMarks that say which blocks exist.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "db/format.h"

namespace tessivar {

class StringTable {
 public:
  // Reserves the whole table once; it is never resized.
  StringTable();
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // Empties every slot (byte 0, the occupancy mark, set to 0x00) and sets
  // every BlockMarks entry to 0.
  void clearStringTable();

  // The index of the block's first empty slot, or kSlotsPerBlock when full.
  // Occupied slots are always 0, 1, 2, ... without a gap.
  int32_t firstEmptySlot(int32_t block) const { return used_[block]; }

  // Whether the block holds a string with exactly this name (byte for byte,
  // case-sensitive; empty names included).
  bool containsName(int32_t block, std::string_view name) const;

  // Copies a string into the block's first empty slot. The block must have
  // one, the string must fit a slot and its name must end inside it.
  void append(int32_t block, const uint8_t* string, int32_t length);

  const uint8_t* slot(int32_t block, int32_t index) const {
    return bytes_.get() + (static_cast<std::size_t>(block) * kSlotsPerBlock + index) * kSlotSize;
  }

  // 0: the block is absent; greater than 0: present (1 while reading, the
  // block size value once the writer has computed it).
  std::array<int32_t, kBlockCount> blockMarks{};

 private:
  uint8_t* mutableSlot(int32_t block, int32_t index) {
    return bytes_.get() + (static_cast<std::size_t>(block) * kSlotsPerBlock + index) * kSlotSize;
  }

  // An open-addressing index of each block's names, pointing into the slots.
  struct IndexEntry {
    uint32_t hash;
    uint16_t slotPlusOne;  // 0: free
    uint16_t nameLength;
  };
  static constexpr uint32_t kIndexSize = 4096;  // a power of two, over twice 2000
  IndexEntry* indexOf(int32_t block) const {
    return index_.get() + static_cast<std::size_t>(block) * kIndexSize;
  }

  struct FreeDeleter {
    void operator()(void* p) const;
  };
  // Both come zeroed from the allocator, so pages no string reaches are never
  // touched and cost no memory.
  std::unique_ptr<uint8_t[], FreeDeleter> bytes_;
  std::unique_ptr<IndexEntry[], FreeDeleter> index_;
  std::array<int32_t, kBlockCount> used_{};
};

// A fast hash of a name, 32 bytes a round.
uint32_t hashName(std::string_view name);

}  // namespace tessivar
