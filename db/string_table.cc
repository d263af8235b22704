/*
 * Allocates the slot bytes and the per-block name indexes, and keeps them in step. append copies a
 * string into the block's next slot and adds an entry for its name to the block's open-addressing
 * index. containsName walks that index from the name's hash and compares stored names.
 * clearStringTable resets only the slots and indexes that were used. hashName combines 32-byte
 * rounds in four lanes, then 8-byte words, then the tail.
 */
#include "db/string_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "db/coding.h"

namespace tessivar {

namespace {

// A failed allocation throws, so construction fails instead of leaving a null table; calloc itself
// rejects a count times size that overflows.
template <typename T>
T* zeroedArray(std::size_t count) {
  void* p = std::calloc(count, sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

uint64_t load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

uint64_t mix(uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

}  // namespace

void StringTable::FreeDeleter::operator()(void* p) const { std::free(p); }

uint32_t hashName(std::string_view name) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(name.data());
  std::size_t n = name.size();
  // Four independent lanes keep the multiplier busy on long names.
  uint64_t a = n, b = kMul, c = ~kMul, d = n * kMul;
  for (; n >= 32; n -= 32, p += 32) {
    a = (a ^ load64(p)) * kMul;
    b = (b ^ load64(p + 8)) * kMul;
    c = (c ^ load64(p + 16)) * kMul;
    d = (d ^ load64(p + 24)) * kMul;
    a ^= a >> 29;
    b ^= b >> 29;
    c ^= c >> 29;
    d ^= d >> 29;
  }
  // Each lane gets its own multiplier, so swapping the words of two lanes changes the hash.
  uint64_t h = a ^ (b * 3) ^ (c * 5) ^ (d * 7);
  for (; n >= 8; n -= 8, p += 8) h = mix((h ^ load64(p)) * kMul);
  uint64_t tail = 0;
  // The last 0 to 7 bytes go into a zeroed word; an 11-byte name has no 32-byte round, one 8-byte
  // word and a 3-byte tail.
  std::memcpy(&tail, p, n);
  h = mix((h ^ tail) * kMul);
  // Only the low 32 bits are kept, and the index uses the low 12 of those.
  return static_cast<uint32_t>(h);
}

StringTable::StringTable()
    : bytes_(zeroedArray<uint8_t>(static_cast<std::size_t>(kBlockCount) * kSlotsPerBlock *
                                  kSlotSize)),
      index_(zeroedArray<IndexEntry>(static_cast<std::size_t>(kBlockCount) * kIndexSize)) {}

void StringTable::clearStringTable() {
  for (int32_t block = 0; block < kBlockCount; ++block) {
    // Slots past the block's end are empty already.
    for (int32_t s = 0; s < used_[block]; ++s) mutableSlot(block, s)[0] = 0x00;
    // A block that never held a string still has its zeroed index, so only used blocks are
    // cleared.
    if (used_[block] != 0) std::memset(indexOf(block), 0, kIndexSize * sizeof(IndexEntry));
    used_[block] = 0;
    blockMarks[block] = 0;
  }
}

bool StringTable::containsName(int32_t block, std::string_view name) const {
  const uint32_t hash = hashName(name);
  const IndexEntry* index = indexOf(block);
  // A block holds at most 2000 of the 4096 entries, so probing always reaches a free entry and
  // ends.
  for (uint32_t i = hash & (kIndexSize - 1);; i = (i + 1) & (kIndexSize - 1)) {
    const IndexEntry& entry = index[i];
    if (entry.slotPlusOne == 0) return false;
    // Hash and length are compared first, so memcmp runs only on likely matches.
    if (entry.hash != hash || entry.nameLength != name.size()) continue;
    const uint8_t* string = slot(block, entry.slotPlusOne - 1);
    const uint8_t* stored = string + layoutOf(string).namePos;
    if (std::memcmp(stored, name.data(), name.size()) == 0) return true;
  }
}

void StringTable::append(int32_t block, const uint8_t* string, int32_t length) {
  // The post-increment yields the old count as the slot; the caller must first check
  // firstEmptySlot against kSlotsPerBlock.
  const int32_t slotIndex = used_[block]++;
  uint8_t* target = mutableSlot(block, slotIndex);
  std::memcpy(target, string, static_cast<std::size_t>(length));

  const std::string_view name = *nameOf(target, layoutOf(target));
  const uint32_t hash = hashName(name);
  IndexEntry* index = indexOf(block);
  uint32_t i = hash & (kIndexSize - 1);
  while (index[i].slotPlusOne != 0) i = (i + 1) & (kIndexSize - 1);
  // Slot 0 is stored as 1, so that 0 can mark a free entry.
  index[i] = IndexEntry{hash, static_cast<uint16_t>(slotIndex + 1),
                        static_cast<uint16_t>(name.size())};
}

}  // namespace tessivar
