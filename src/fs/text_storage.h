// A hint to the system about the storage a text is about to be read into.
// Each platform implements it beside its reads; where the system takes no such
// hint it does nothing. It never changes what is read.
#pragma once

#include <span>

namespace onsetra {

// `storage` is fresh memory that reads are about to fill from its start. On
// Linux, storage of megabytes is backed by huge pages as it fills: a 2 MiB page
// costs one fault where 512 small pages cost one each, and the system clears it
// faster. Storage that is filled to its end, as a file's text of its declared
// size is, takes no more memory for it.
void advise_text_storage(std::span<char> storage) noexcept;

}  // namespace onsetra
