// On Windows the process heap is left as the C runtime sets it up: the tuning
// of heap_policy.cpp is for glibc's allocator and Linux's huge pages.
#include "cli/heap_policy.h"

namespace onsetra {

void keep_freed_memory_for_reuse() {}

void prepare_heap_for(std::size_t) {}

}  // namespace onsetra
