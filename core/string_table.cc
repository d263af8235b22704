#include "core/string_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/coding.h"
#include "core/memory_advice.h"

namespace tessivar {

namespace {

constinit MemoryAdvice gAdvice;

const MemoryAdvice& advice() { return gAdvice; }

template <typename T>
T* zeroedArray(std::size_t count) {
  void* p = std::calloc(count, sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

void setMemoryAdvice(const MemoryAdvice& given) { gAdvice = given; }
const MemoryAdvice& memoryAdvice() { return gAdvice; }

void StringTable::FreeDeleter::operator()(void* p) const { std::free(p); }

StringTable::StringTable(const NameHasher& hasher)
    : hasher_(hasher),
      bytes_(zeroedArray<uint8_t>(kBlockCount * kRegionSize)),
      index_(zeroedArray<IndexEntry>(static_cast<std::size_t>(kBlockCount) * kIndexSize)),
      offsets_(zeroedArray<uint32_t>(static_cast<std::size_t>(kBlockCount) * kSlotsPerBlock)) {}

void StringTable::empty(int32_t block) {
  if (used_[block] != 0) std::memset(indexOf(block), 0, kIndexSize * sizeof(IndexEntry));
  used_[block] = 0;
  end_[block] = 0;
}

void StringTable::clear() {
  for (int32_t block = 0; block < kBlockCount; ++block) {
    empty(block);
    present_[block] = false;
  }
}

void StringTable::releaseBlock(int32_t block) {
  if (const MemoryAdvice& a = advice(); a.release != nullptr) {
    // Whole pages only; the next strings fault fresh ones in.
    const uintptr_t page = a.pageSize;
    const uintptr_t base = reinterpret_cast<uintptr_t>(region(block));
    const uintptr_t start = (base + page - 1) & ~(page - 1);
    const uintptr_t stop = (base + std::max(end_[block], prepared_[block]) + page - 1) & ~(page - 1);
    const uintptr_t limit = (base + kRegionSize) & ~(page - 1);
    if (std::min(stop, limit) > start) a.release(reinterpret_cast<void*>(start), std::min(stop, limit) - start);
    prepared_[block] = 0;
  }
  empty(block);
}

void StringTable::truncateBlock(int32_t block, int32_t slots) {
  if (slots >= used_[block]) return;
  // The strings that stay are entered again in slot order, each where it
  // stands: the index is rebuilt, and no byte moves.
  empty(block);
  for (int32_t s = 0; s < slots; ++s) {
    const uint8_t* string = slot(block, s);
    const int32_t length = layoutOf(string).length;
    append(block, string, length, hashedName(*nameInString(string, layoutOf(string))));
  }
}

void StringTable::prepareRegion(int32_t block, std::size_t end) {
  // A block that grows large gets its memory mapped ahead in large steps,
  // cheaper than faulting each page in as it is first written. Small
  // blocks never ask, so that a run on a few strings stays small. (Huge
  // pages were tried: where the system compacts memory for them, mapping
  // them costs ten times more.)
  const MemoryAdvice& a = advice();
  constexpr std::size_t kLarge = 256 << 10;
  constexpr std::size_t kStep = 2 << 20;
  if (a.prepare == nullptr || end < kLarge || end <= prepared_[block]) return;
  const std::size_t from = prepared_[block];
  const std::size_t to = std::min(kRegionSize, (end / kStep + 1) * kStep);
  // Whole pages only; bytes at the ends fault in as they are used.
  const uintptr_t page = a.pageSize;
  const uintptr_t base = reinterpret_cast<uintptr_t>(region(block));
  const uintptr_t start = (base + from + page - 1) & ~(page - 1);
  const uintptr_t stop = (base + to) & ~(page - 1);
  if (stop > start) a.prepare(reinterpret_cast<void*>(start), stop - start);
  prepared_[block] = to;
}



}  // namespace tessivar
