// Memory as the system hands it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wt {

// The memory this process could use at most: the physical memory, or on a
// system where the address space is smaller, that. 0 when unknown.
uint64_t UsableMemoryBytes();

// Zero-filled memory straight from the system, for large buffers: no copy,
// no memset, pages touched only when used. Null when it cannot be had.
// FreeSystemPages takes the pointer and the size asked for.
void* AllocateSystemPages(size_t bytes);
void FreeSystemPages(void* pages, size_t bytes);

// Huge pages for the large buffers the libraries allocate themselves, as
// AllocateSystemPages gives ours: a lossless JPEG cut holds the picture's
// coefficients twice inside the library, and faulting them in 4 KiB at a
// time costs more than the cut. Where a process can ask for that only as it
// starts (Linux: the C library reads its setting once), the program starts
// again at once with the same arguments and the setting on, if the system
// would give the pages and then `worth_a_start` says the run would gain
// more than a start costs. A program run with privileges the user lacks
// (setuid) or started through the dynamic loader named as a command never
// starts again. Returns when it does not start again. Call before anything
// is open but the standard streams.
void UseHugePagesForLibraryMemory(const std::vector<std::string>& arguments,
                                  const std::function<bool()>& worth_a_start);

}  // namespace wt
