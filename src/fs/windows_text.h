// UTF-16 as Windows hands it out (arguments, system messages) to the UTF-8
// every other part of the program speaks, and back for the console. Windows
// builds only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace onsetra {

std::string utf8_from_wide(std::wstring_view wide);

// The UTF-16 command line wmain receives, as the UTF-8 `argv` the programs
// take: the texts, then a pointer to each and a null pointer.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, wchar_t** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int count() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// `text` as UTF-16; bytes that are not UTF-8 become U+FFFD, as the console
// would show them.
std::wstring wide_from_utf8(std::string_view text);

// How many bytes of `text` go to the console in one piece: all of it when it
// is at most `most` bytes, else at most `most`, cut before a UTF-8 sequence
// rather than inside one.
std::size_t console_piece_length(std::string_view text, std::size_t most);

}  // namespace onsetra
