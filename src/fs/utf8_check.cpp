// The UTF-8 check of everything read as text. It judges a text piece by piece
// as a stream delivers it, so a stream of bytes that are not UTF-8 is refused
// at its first fault instead of after its end.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fs/text_files.h"

namespace onsetra {

std::optional<std::size_t> complete_utf8_prefix(std::string_view bytes) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = begin + bytes.size();
  const auto* p = begin;
  while (p < end) {
    // Most text is ASCII: skip it eight bytes at a time.
    std::uint64_t word = 0;
    while (end - p >= 8 && (std::memcpy(&word, p, sizeof word), (word & 0x8080808080808080) == 0)) {
      p += 8;
    }
    if (p == end) break;
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return std::nullopt;
    }
    // A sequence cut short by the end is judged by the bytes it has so far.
    const std::size_t available = std::min(length, static_cast<std::size_t>(end - p));
    if (available >= 2 && (p[1] < low || p[1] > high)) return std::nullopt;
    for (std::size_t i = 2; i < available; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return std::nullopt;
    }
    if (available < length) break;
    p += length;
  }
  return static_cast<std::size_t>(p - begin);
}

bool is_valid_utf8(std::string_view bytes) {
  return complete_utf8_prefix(bytes) == bytes.size();
}

}  // namespace onsetra
