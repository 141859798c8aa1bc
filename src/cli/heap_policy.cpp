#include "cli/heap_policy.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace onsetra {
namespace {

constexpr int kOneGiB = 1 << 30;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallestInput = std::size_t{8} << 20;
// Below the threshold set by keep_freed_memory_for_reuse, so the block comes
// from the heap and not from a mapping of its own.
constexpr std::size_t kLargestBlock = std::size_t{768} << 20;

}  // namespace

void keep_freed_memory_for_reuse() {
  mallopt(M_MMAP_THRESHOLD, kOneGiB);
  mallopt(M_TRIM_THRESHOLD, kOneGiB);
}

void prepare_heap_for(std::size_t input_bytes) {
  if (input_bytes < kSmallestInput) return;
  // The stages' arrays are reserved from the input's size and touched only in
  // part, so the address space asked for is twice what a run writes.
  const std::size_t bytes = std::min(kLargestBlock, input_bytes * 8 + kHugePage * 8);
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto first = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (first + bytes) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  // Freed, the block stays in the heap (see keep_freed_memory_for_reuse) and
  // the run's allocations are carved from it.
  std::free(block);
}

}  // namespace onsetra
