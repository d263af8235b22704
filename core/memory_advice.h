// What the string table may tell the system about its memory. The table
// works the same without it; where a system can act on the advice, the
// front end installs it once, before the first table is made.
#pragma once

#include <cstddef>

namespace tessivar {

struct MemoryAdvice {
  // The pages [start, start + size) hold nothing needed any more: the
  // system may take them back, and the next write finds them zeroed.
  void (*release)(void* start, std::size_t size) = nullptr;
  // The pages are about to be written: the system may map them ahead.
  void (*prepare)(void* start, std::size_t size) = nullptr;
  // Memory freed by the program may go back to the system now, rather than
  // wait in the allocator for the next allocation.
  void (*trim)() = nullptr;
  // The page size the ranges are aligned to.
  std::size_t pageSize = 4096;
};

// The advice every table follows from then on; by default none.
void setMemoryAdvice(const MemoryAdvice& advice);
// The advice in force.
const MemoryAdvice& memoryAdvice();

}  // namespace tessivar
