#include "platform/system_memory.h"

#include <windows.h>

#include <algorithm>

namespace wt {

uint64_t UsableMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  // A 32-bit process cannot use more than its address space, however much
  // memory the machine has.
  return std::min<uint64_t>(status.ullTotalPhys, status.ullTotalVirtual);
}

void* AllocateSystemPages(size_t bytes) {
  // Committed pages read as zero until written.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeSystemPages(void* pages, size_t) { VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace wt
