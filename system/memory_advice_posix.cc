#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/memory_advice.h"
#include "system/memory_advice.h"

namespace tessivar::platform {

namespace {

void release(void* start, std::size_t size) { ::madvise(start, size, MADV_DONTNEED); }

#ifdef MADV_POPULATE_WRITE
// A kernel before 5.14 refuses it, and the pages fault in as they are used.
void prepare(void* start, std::size_t size) { ::madvise(start, size, MADV_POPULATE_WRITE); }
#endif

#ifdef __GLIBC__
void trim() { ::malloc_trim(0); }
#endif

}  // namespace

void installMemoryAdvice() {
  MemoryAdvice advice;
  advice.release = release;
#ifdef __GLIBC__
  advice.trim = trim;
#endif
#ifdef MADV_POPULATE_WRITE
  advice.prepare = prepare;
#endif
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page > 0) advice.pageSize = static_cast<std::size_t>(page);
  setMemoryAdvice(advice);
}

}  // namespace tessivar::platform
