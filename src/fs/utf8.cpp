// The UTF-8 check of everything read as text. It judges a text piece by piece
// as a stream delivers it, so a stream of bytes that are not UTF-8 is refused
// at its first fault instead of after its end.
#include "fs/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace onsetra {

namespace {

// The sequence that starts `bytes`: how long it must be (0 when its first byte
// starts none), and how many of its bytes are there and fit.
struct SequenceFit {
  std::size_t length = 0;
  std::size_t fitting = 0;
};

SequenceFit fit_sequence(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, 1};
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
    return {};
  }
  const std::size_t available = std::min(length, bytes.size());
  if (available < 2 || byte(1) < low || byte(1) > high) return {length, 1};
  std::size_t fitting = 2;
  while (fitting < available && byte(fitting) >= 0x80 && byte(fitting) <= 0xBF) ++fitting;
  return {length, fitting};
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const SequenceFit fit = fit_sequence(bytes);
  return fit.fitting == fit.length ? fit.length : 0;
}

std::optional<std::size_t> complete_utf8_prefix(std::string_view bytes) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  while (p < end) {
    // Most text is ASCII: skip it eight bytes at a time.
    std::uint64_t word = 0;
    while (end - p >= 8 && (std::memcpy(&word, p, sizeof word), (word & 0x8080808080808080) == 0)) {
      p += 8;
    }
    if (p == end) break;
    const auto rest = static_cast<std::size_t>(end - p);
    const SequenceFit fit = fit_sequence({p, rest});
    if (fit.length != 0 && fit.fitting == fit.length) {
      p += fit.length;
      continue;
    }
    // A sequence cut short by the end is judged by the bytes it has so far.
    if (fit.length != 0 && fit.fitting == rest) break;
    return std::nullopt;
  }
  return static_cast<std::size_t>(p - begin);
}

}  // namespace onsetra
