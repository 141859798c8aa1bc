// How a process that runs the pipeline on large inputs sets up its heap. The
// pipeline's stages each build and drop a tree of about the input's size, so
// the heap's handling of freed memory decides how many pages a run faults in.
#pragma once

#include <cstddef>

namespace onsetra {

// Keeps freed memory in the heap instead of handing large blocks back to the
// system at once, so each stage reuses the pages the stage before it touched.
void keep_freed_memory_for_reuse();

// Grows the heap by about what a run on `input_bytes` of input uses and marks
// it for transparent huge pages: one page fault per 2 MiB instead of one per
// 4 KiB. Only address space is taken here; a page costs memory once written.
// Small inputs are left alone, where the larger pages would cost more memory
// than their faults cost time.
void prepare_heap_for(std::size_t input_bytes);

}  // namespace onsetra
