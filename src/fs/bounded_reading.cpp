// Reading a source to its end without ever holding much more than the limit:
// a declared size over the limit is refused before reading, and a source that
// keeps delivering is refused once it has passed the limit by one byte.
#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "fs/text_files.h"
#include "fs/text_storage.h"
#include "fs/utf8.h"

namespace onsetra {
namespace {

// A stream's text grows by doubling from the first size up to the last; past
// that it moves once into room for the whole limit. The room costs address
// space only until it is written, and so a stream that reaches the limit holds
// the limit plus the pieces it grew through (below 8 MiB), instead of up to
// one and a half times the limit while a doubled copy is made.
constexpr std::size_t kFirstStreamCapacity = std::size_t{64} << 10;
constexpr std::size_t kLastDoubledCapacity = std::size_t{4} << 20;

// Room for one byte past the limit, which tells a source at the limit from one
// beyond it, rounded up to whole first pieces: some files in /proc take only
// reads of a multiple of their record size.
std::size_t room_past(std::size_t limit) {
  if (limit > SIZE_MAX - 2 * kFirstStreamCapacity) return SIZE_MAX;
  return (limit / kFirstStreamCapacity + 1) * kFirstStreamCapacity;
}

// Each read fills at most this much, and its UTF-8 check follows at once,
// while the bytes are still in the processor's second-level cache; a file
// read in one piece would be checked from main memory after its end had
// pushed its start out of every cache. A whole number of first pieces, like
// the room.
constexpr std::size_t kCheckedPiece = std::size_t{256} << 10;

std::size_t next_capacity(std::size_t capacity, std::size_t most) {
  if (capacity >= kLastDoubledCapacity) return most;
  return std::min(capacity * 2, most);
}

}  // namespace

std::string describe_input_too_large(std::size_t limit) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (limit % kMiB == 0)
    return fmt::format("input is larger than the limit of {} MiB", limit / kMiB);
  return fmt::format("input is larger than the limit of {} bytes", limit);
}

std::expected<std::string, std::string> read_bounded_text(ByteSource& source, std::size_t limit) {
  try {
    const std::optional<std::uint64_t> declared = source.declared_size();
    if (declared && *declared > limit) return std::unexpected(describe_input_too_large(limit));
    // A declared size is read into one allocation (with room for a byte more,
    // to see the end); files in /proc declare 0 and hold more.
    const std::size_t most = room_past(limit);
    std::size_t capacity =
        declared && *declared > 0
            ? static_cast<std::size_t>(std::min<std::uint64_t>(*declared, most - 1)) + 1
            : std::min(kFirstStreamCapacity, most);

    std::string text;
    std::size_t checked = 0;  // the bytes known to be complete UTF-8
    std::size_t advised = 0;  // the capacity whose fresh storage was advised
    for (;;) {
      if (text.size() > limit) return std::unexpected(describe_input_too_large(limit));
      if (text.size() == capacity) capacity = next_capacity(capacity, most);
      const std::size_t filled = text.size();
      // Reads straight into the text's own storage. The storage may come out
      // larger than asked for; only `capacity` is filled, so that the size
      // stays within the room planned above. Nothing may throw out of this
      // call, so a throwing source is caught inside it, and `got` stays
      // empty.
      std::optional<std::expected<std::size_t, std::string>> got;
      text.resize_and_overwrite(capacity, [&](char* data, std::size_t) {
        if (capacity != advised) {
          advise_text_storage({data + filled, capacity - filled});
          advised = capacity;
        }
        try {
          got.emplace(
              source.read_some({data + filled, std::min(capacity - filled, kCheckedPiece)}));
        } catch (...) {
          return filled;
        }
        return *got ? filled + **got : filled;
      });
      if (!got) return std::unexpected(std::string(kOutOfMemory));
      if (!*got) return std::unexpected(std::move(got->error()));
      const bool at_end = **got == 0;

      const auto complete = complete_utf8_prefix(std::string_view(text).substr(checked));
      if (!complete) return std::unexpected(std::string(kNotUtf8));
      checked += *complete;
      if (at_end) break;
    }
    if (checked != text.size()) return std::unexpected(std::string(kNotUtf8));
    return text;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kOutOfMemory));
  } catch (const std::length_error&) {
    return std::unexpected(std::string(kOutOfMemory));
  }
}

std::expected<std::string, CheckedReadFailure> read_checked_source(
    ByteSource& source, std::expected<std::string, std::string> real_path, std::size_t limit,
    const OpenedFileCheck& check) {
  if (!real_path) return std::unexpected(CheckedReadFailure{std::move(real_path.error())});
  if (auto refusal = check(*real_path)) {
    return std::unexpected(CheckedReadFailure{std::move(*refusal), true});
  }
  auto text = read_bounded_text(source, limit);
  if (!text) return std::unexpected(CheckedReadFailure{std::move(text.error())});
  return std::move(*text);
}

}  // namespace onsetra
