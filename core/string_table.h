// The one database a run holds: 10 blocks of up to 2000 strings of up to
// 2000 bytes, each held byte for byte as it stood in its file, and which
// blocks exist.
//
// The table is one allocation of fixed size, made once: a region of
// 2000 x 2000 bytes per block. A block's strings lie back to back in its
// region in slot order, so that memory is touched only where strings are;
// slot s of a block is occupied when s is below the block's string count.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/coding.h"
#include "core/format.h"
#include "core/name_hash.h"

namespace tessivar {

// A string name with its hash, worked out once for both the lookup and the
// append of a string.
struct StringName {
  std::string_view bytes;
  uint32_t hash = 0;
};

class StringTable {
 public:
  // Reserves the whole table once; it is never resized. Names are hashed
  // with a random key unless a test gives one.
  StringTable() : StringTable(NameHasher()) {}
  explicit StringTable(const NameHasher& hasher);
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // Empties every block and makes every block absent.
  void clear();
  // Empties one block, which stays present or absent as it was, and gives
  // the memory its strings took back to the system where it can.
  void releaseBlock(int32_t block);
  // Keeps the block's first `slots` strings and drops the rest.
  void truncateBlock(int32_t block, int32_t slots);

  // The index of the block's first empty slot, or kSlotsPerBlock when full.
  // Occupied slots are always 0, 1, 2, ... without a gap.
  int32_t firstEmptySlot(int32_t block) const { return used_[block]; }
  bool hasRoom(int32_t block) const { return blockHasRoom(used_[block]); }

  // Whether the block holds a string with exactly this name (byte for byte,
  // case-sensitive; empty names included).
  bool containsName(int32_t block, const StringName& name) const { return findName(block, name) >= 0; }
  // The first slot of the block that holds a string of this name, or -1.
  // That string holds the name: a merge sees only it.
  int32_t findName(int32_t block, const StringName& name) const { return findNameAfter(block, name, -1); }
  // The first slot after `after` that holds a string of this name, or -1:
  // the copies of a name repeated in a block, in slot order.
  int32_t findNameAfter(int32_t block, const StringName& name, int32_t after) const;

  // Whether slot `slot` holds the first string of its name in the block
  // (`name`, the string's own name). Cheaper than findName where names seldom
  // repeat: names are compared only where their hashes agree.
  bool isFirstOfName(int32_t block, int32_t slot, const StringName& name) const;
  // The name with its hash under this table's key.
  StringName hashedName(std::string_view bytes) const { return StringName{bytes, hasher_(bytes)}; }

  // Copies a string into the block's first empty slot. The block must have
  // one and the string must fit a slot; name is its string name.
  void append(int32_t block, const uint8_t* string, int32_t length, const StringName& name);

  // Where the block's next string will go, room for a whole slot: a reader
  // may read a string straight there and append() it without a copy.
  // Null when the block is full.
  uint8_t* freeSpace(int32_t block) {
    return hasRoom(block) ? region(block) + end_[block] : nullptr;
  }

  // All strings of the block, back to back in slot order.
  std::size_t blockSize(int32_t block) const { return end_[block]; }
  const uint8_t* blockStrings(int32_t block) const { return region(block); }

  // The string in slot `index` of the block, an occupied one.
  const uint8_t* slot(int32_t block, int32_t index) const {
    return region(block) + offsets_[static_cast<std::size_t>(block) * kSlotsPerBlock + index];
  }
  // Its length: strings lie back to back, so no header is read for it.
  std::size_t slotLength(int32_t block, int32_t index) const {
    const uint32_t* offsets = offsets_.get() + static_cast<std::size_t>(block) * kSlotsPerBlock;
    return (index + 1 < used_[block] ? offsets[index + 1] : end_[block]) - offsets[index];
  }
  // The same string's bytes, and its name.
  std::string_view slotBytes(int32_t block, int32_t index) const;
  std::string_view slotName(int32_t block, int32_t index) const;

  // A block is present once a block header of its Block_ID is read as a
  // foreground, or a string is added to it; present blocks are written,
  // empty or not.
  bool isPresent(int32_t block) const { return present_[block]; }
  void markPresent(int32_t block) { present_[block] = true; }
  // An empty block that is not to be written after all.
  void clearPresent(int32_t block) { present_[block] = false; }

 private:
  static constexpr std::size_t kRegionSize = static_cast<std::size_t>(kSlotsPerBlock) * kSlotSize;
  // No string in the block any more; its region keeps its bytes.
  void empty(int32_t block);
  uint8_t* region(int32_t block) const { return bytes_.get() + static_cast<std::size_t>(block) * kRegionSize; }

  // Has the kernel map the region's pages ahead of the strings in large
  // steps, instead of faulting them in one by one.
  void prepareRegion(int32_t block, std::size_t end);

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

  // Whether two names of n bytes are the same. Names of 8 to 16 bytes are
  // compared as two words that may overlap, without a call.
  static bool sameName(const uint8_t* a, const uint8_t* b, std::size_t n) {
    if (n >= 8 && n <= 16) {
      uint64_t a0, a1, b0, b1;
      std::memcpy(&a0, a, 8);
      std::memcpy(&b0, b, 8);
      std::memcpy(&a1, a + n - 8, 8);
      std::memcpy(&b1, b + n - 8, 8);
      return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return sameBytes(a, b, n);
  }

  // Copies a string to its slot; short ones as two runs of 16 bytes that may
  // overlap, without a call.
  static void copyString(uint8_t* to, const uint8_t* from, std::size_t n) {
    if (n >= 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else {
      std::memcpy(to, from, n);
    }
  }

  NameHasher hasher_;

  struct FreeDeleter {
    void operator()(void* p) const;
  };
  // Both come zeroed from the allocator, so pages no string reaches are never
  // touched and cost no memory.
  std::unique_ptr<uint8_t[], FreeDeleter> bytes_;
  std::unique_ptr<IndexEntry[], FreeDeleter> index_;
  std::unique_ptr<uint32_t[], FreeDeleter> offsets_;  // where each slot starts in its region
  std::array<bool, kBlockCount> present_{};
  std::array<int32_t, kBlockCount> used_{};           // strings per block
  std::array<std::size_t, kBlockCount> end_{};        // bytes used per region
  [[maybe_unused]] std::array<std::size_t, kBlockCount> prepared_{};  // bytes mapped ahead per region
};

// Every string of a merge is looked up and most are appended: both are
// inline.
inline int32_t StringTable::findNameAfter(int32_t block, const StringName& name, int32_t after) const {
  // Names are entered in slot order, each after those before it on its
  // probe sequence: matches come in slot order.
  const IndexEntry* index = indexOf(block);
  for (uint32_t i = name.hash & (kIndexSize - 1);; i = (i + 1) & (kIndexSize - 1)) {
    const IndexEntry& entry = index[i];
    if (entry.slotPlusOne == 0) return -1;
    if (entry.hash != name.hash || entry.nameLength != name.bytes.size() || entry.slotPlusOne - 1 <= after) continue;
    const uint8_t* string = slot(block, entry.slotPlusOne - 1);
    const uint8_t* stored = string + layoutOf(string).namePos;
    if (sameName(stored, reinterpret_cast<const uint8_t*>(name.bytes.data()), name.bytes.size())) return entry.slotPlusOne - 1;
  }
}

inline std::string_view StringTable::slotBytes(int32_t block, int32_t index) const {
  const uint8_t* string = slot(block, index);
  return {reinterpret_cast<const char*>(string), static_cast<std::size_t>(layoutOf(string).length)};
}

inline std::string_view StringTable::slotName(int32_t block, int32_t index) const {
  const uint8_t* string = slot(block, index);
  return *nameInString(string, layoutOf(string));  // every stored name ends inside its string
}

inline bool StringTable::isFirstOfName(int32_t block, int32_t slot, const StringName& name) const {
  const IndexEntry* index = indexOf(block);
  for (uint32_t i = name.hash & (kIndexSize - 1);; i = (i + 1) & (kIndexSize - 1)) {
    const IndexEntry& entry = index[i];
    if (entry.slotPlusOne == 0) return true;
    if (entry.slotPlusOne - 1 >= slot || entry.hash != name.hash || entry.nameLength != name.bytes.size()) continue;
    const uint8_t* string = this->slot(block, entry.slotPlusOne - 1);
    const uint8_t* stored = string + layoutOf(string).namePos;
    if (sameName(stored, reinterpret_cast<const uint8_t*>(name.bytes.data()), name.bytes.size())) return false;
  }
}

inline void StringTable::append(int32_t block, const uint8_t* string, int32_t length, const StringName& name) {
  const int32_t slotIndex = used_[block]++;
  const std::size_t offset = end_[block];
  end_[block] += static_cast<std::size_t>(length);
  prepareRegion(block, end_[block]);
  offsets_[static_cast<std::size_t>(block) * kSlotsPerBlock + slotIndex] = static_cast<uint32_t>(offset);
  uint8_t* target = region(block) + offset;
  if (target != string) copyString(target, string, static_cast<std::size_t>(length));

  IndexEntry* index = indexOf(block);
  uint32_t i = name.hash & (kIndexSize - 1);
  while (index[i].slotPlusOne != 0) i = (i + 1) & (kIndexSize - 1);
  index[i] = IndexEntry{name.hash, static_cast<uint16_t>(slotIndex + 1),
                        static_cast<uint16_t>(name.bytes.size())};
}

}  // namespace tessivar
