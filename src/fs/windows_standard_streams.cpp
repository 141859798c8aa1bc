// A Windows console shows the bytes it is written in its own code page (437
// or 850 on most machines), in which UTF-8 beyond ASCII turns into other
// characters: "café" would read "caf├⌐". A console is therefore written
// UTF-16 text with WriteConsoleW, which shows every character its font has.
// Anything else (a file, a pipe, NUL) gets the UTF-8 bytes unchanged, through
// the C runtime's binary stream, exactly as on Linux.
#include <windows.h>

#include <cstdio>
#include <string>

#include "fs/standard_streams.h"
#include "fs/windows_text.h"

namespace onsetra {

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  return wide;
}

std::size_t console_piece_length(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text.size();
  constexpr std::size_t kLongestSequence = 4;
  const auto is_continuation = [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
  };
  std::size_t cut = most;
  while (cut > 0 && most - cut < kLongestSequence - 1 && is_continuation(text[cut])) --cut;
  // No sequence starts near the cut: the bytes are not UTF-8 there, and any
  // cut shows them the same.
  return cut == 0 || is_continuation(text[cut]) ? most : cut;
}

namespace {

// UTF-8 bytes handed to the console per call: converting piece by piece keeps
// the UTF-16 copy small, and older consoles refuse a single write much larger.
constexpr std::size_t kConsolePieceBytes = 8192;

bool write_console(HANDLE console, std::string_view text) {
  while (!text.empty()) {
    const std::size_t piece = console_piece_length(text, kConsolePieceBytes);
    const std::wstring wide = wide_from_utf8(text.substr(0, piece));
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!::WriteConsoleW(console, rest.data(), static_cast<DWORD>(rest.size()), &written,
                           nullptr) ||
          written == 0) {
        return false;
      }
      rest.remove_prefix(written);
    }
    text.remove_prefix(piece);
  }
  return true;
}

}  // namespace

bool write_standard_stream(StandardStream stream, std::string_view text) {
  std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
  const HANDLE handle =
      ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode)) {
    std::fflush(file);  // whatever the stream still holds goes first
    return write_console(handle, text);
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
  return std::ferror(file) == 0;
}

}  // namespace onsetra
