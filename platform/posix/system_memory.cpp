#include "platform/system_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace wt {

uint64_t UsableMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

void* AllocateSystemPages(size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  // Huge pages, so that column-wise scans of a big picture do not miss the
  // TLB on every row.
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

void FreeSystemPages(void* pages, size_t bytes) { munmap(pages, bytes); }

}  // namespace wt
