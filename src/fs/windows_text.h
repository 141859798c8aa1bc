// UTF-16 as Windows hands it out (arguments, system messages) to the UTF-8
// every other part of the program speaks, and back for the console. Windows
// builds only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace onsetra {

std::string utf8_from_wide(std::wstring_view wide);

// `text` as UTF-16; bytes that are not UTF-8 become U+FFFD, as the console
// would show them.
std::wstring wide_from_utf8(std::string_view text);

// How many bytes of `text` go to the console in one piece: all of it when it
// is at most `most` bytes, else at most `most`, cut before a UTF-8 sequence
// rather than inside one.
std::size_t console_piece_length(std::string_view text, std::size_t most);

}  // namespace onsetra
