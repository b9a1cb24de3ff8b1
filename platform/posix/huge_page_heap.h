// Whether and how the C library is asked to put its allocations on huge
// pages: glibc reads that from GLIBC_TUNABLES once, as the process starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wt {

// GLIBC_TUNABLES with glibc.malloc.hugetlb=1 added to what it holds, or
// nothing when it already names that tunable (the user's own choice, or
// this is the run that was started with it).
std::optional<std::string> TunablesWithHugePageHeap(std::string_view tunables);

// Whether the kernel's transparent huge pages (the text of
// /sys/kernel/mm/transparent_hugepage/enabled) go only to memory that asks
// for them: the one mode where asking changes anything.
bool HugePagesOnlyWhenAsked(std::string_view enabled);

}  // namespace wt
