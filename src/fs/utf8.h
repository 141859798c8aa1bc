// The UTF-8 primitives: the check of everything read as text, and the
// sequence a protocol writer or reader steps over. Nothing here touches a
// file, so the agent server's protocol layer takes them without the file
// layer.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace onsetra {

// The length of the well-formed UTF-8 sequence that starts `bytes` (1 for an
// ASCII byte), or 0 when the bytes there are not UTF-8 or are cut short.
std::size_t utf8_sequence_length(std::string_view bytes);

// How much of `bytes` is complete, well-formed UTF-8: everything but a
// sequence cut short at the end, which may still be completed by the bytes
// that follow. std::nullopt when the bytes are already not UTF-8.
std::optional<std::size_t> complete_utf8_prefix(std::string_view bytes);

}  // namespace onsetra
