// Looks at text sixteen bytes at a time for a handful of byte values, in the
// vector types GCC and clang provide on every target (SSE2 on x86-64, NEON on
// ARM, plain words elsewhere). One comparison answers for a whole block, and
// most blocks of a document hold none of the bytes a scan looks for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace onsetra::byte_blocks {

inline constexpr std::size_t kBlockBytes = 16;

using Block = unsigned char __attribute__((vector_size(kBlockBytes)));
// A test's answer per byte: all ones where it holds, zero where it does not.
using Lanes = signed char __attribute__((vector_size(kBlockBytes)));

// The sixteen bytes from `at`, which must all be readable.
inline Block load_block(const char* at) {
  Block block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

// A few byte values, written into the code as constants (a loop over them
// is not unrolled at every optimization level).
template <char... Bytes>
struct ByteSet {
  static constexpr std::size_t kSize = sizeof...(Bytes);

  static constexpr bool contains(char byte) { return ((byte == Bytes) || ...); }

  // The bytes of `block` in the set.
  static Lanes lanes_in(Block block) {
    return ((block == static_cast<unsigned char>(Bytes)) | ...);
  }
};

inline bool any(Lanes lanes) {
  std::array<std::uint64_t, 2> halves{};
  std::memcpy(halves.data(), &lanes, sizeof lanes);
  return (halves[0] | halves[1]) != 0;
}

// The last `count` lanes of a block, for a count from 0 to kBlockBytes.
inline Lanes last_lanes(std::size_t count) {
  constexpr Lanes kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  return kLaneIndex >= static_cast<signed char>(kBlockBytes - count);
}

}  // namespace onsetra::byte_blocks
