// Memory as the system hands it out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wt {

// The memory this process could use at most: the physical memory, or on a
// system where the address space is smaller, that. 0 when unknown.
uint64_t UsableMemoryBytes();

// Zero-filled memory straight from the system, for large buffers: no copy,
// no memset, pages touched only when used. Null when it cannot be had.
// FreeSystemPages takes the pointer and the size asked for.
void* AllocateSystemPages(size_t bytes);
void FreeSystemPages(void* pages, size_t bytes);

}  // namespace wt
