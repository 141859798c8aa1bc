// read_bounded_text against a stand-in source: what it refuses, how much it
// has read when it refuses, and that what it accepts is the bytes unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "fs/text_files.h"

namespace onsetra {
namespace {

// Delivers its pieces in order, each in as many reads as the reader's buffer
// needs, then `endless` forever when it is set, else the end (or `error`).
class FakeSource final : public ByteSource {
 public:
  // What the source claims as its size, which need not match what it delivers; nullopt stands for
  // a stream of unknown size.
  std::optional<std::uint64_t> declared;
  std::vector<std::string> pieces;
  std::optional<std::string> endless;
  // Returned once the pieces are used up, and only if `endless` is not set.
  std::optional<std::string> error;
  bool throws = false;

  // Total bytes handed out, by which the tests judge how far the reader went before it stopped.
  std::uint64_t delivered = 0;
  std::optional<std::uint64_t> declared_size() override { return declared; }

  std::expected<std::size_t, std::string> read_some(std::span<char> buffer) override {
    if (throws) throw std::bad_alloc();
    // A count of 0 means the end of the input. For that reason no piece may be empty: it would
    // yield a count of 0 and look like the end too.
    if (next_ == pieces.size() && !endless) {
      if (error) return std::unexpected(*error);
      return 0;
    }
    const std::string& piece = next_ < pieces.size() ? pieces[next_] : *endless;
    const std::size_t count = std::min(buffer.size(), piece.size() - offset_);
    std::copy_n(piece.data() + offset_, count, buffer.data());
    offset_ += count;
    if (offset_ == piece.size()) {
      offset_ = 0;
      // Past the last piece the index stays put and only the offset starts over, which is what
      // repeats `endless`.
      if (next_ < pieces.size()) ++next_;
    }
    delivered += count;
    return count;
  }

 private:
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
};

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The declared size is no more than a hint here: rows that declare 0, 3 and 10 bytes hold 6,
// 100,003 and 3, and each gives back exactly what was delivered. The byte order mark and the CRLF
// line ends are kept, and a text of exactly the limit is accepted.
TEST(BoundedReading, ReturnsTheBytesUnchanged) {
  const std::string bom_and_crlf = "\xEF\xBB\xBF<a>\r\ncaf\xC3\xA9</a>\r\n";
  const struct {
    const char* name;
    std::optional<std::uint64_t> declared;
    std::vector<std::string> pieces;
    std::string text;
  } rows[] = {
      {"empty stream", std::nullopt, {}, ""},
      {"a file read by its size", bom_and_crlf.size(), {bom_and_crlf}, bom_and_crlf},
      {"a stream in pieces", std::nullopt, {"<a>", "b", "</a>"}, "<a>b</a>"},
      {"a character split between pieces", std::nullopt, {"caf\xC3", "\xA9!"}, "caf\xC3\xA9!"},
      {"a four-byte character split three ways",
       std::nullopt,
       {"\xF0", "\x9F\x98", "\x80"},
       "\xF0\x9F\x98\x80"},
      {"a file that declares 0 and holds more, as in /proc", 0, {"abc", "def"}, "abcdef"},
      {"a file that grew after its size was taken",
       3,
       {"abc", std::string(100'000, 'd')},
       "abc" + std::string(100'000, 'd')},
      {"a file that shrank", 10, {"abc"}, "abc"},
      {"exactly at the limit", std::nullopt, {std::string(kMiB, 'x')}, std::string(kMiB, 'x')},
      {"a NUL is UTF-8", std::nullopt, {std::string("a\0b", 3)}, std::string("a\0b", 3)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSource source;
    source.declared = row.declared;
    source.pieces = row.pieces;
    EXPECT_EQ(read_bounded_text(source, kMiB), row.text);
  }
}

TEST(BoundedReading, RefusesWhatIsTooLargeBeforeReadingMuchMore) {
  const std::string too_large = "input is larger than the limit of 1 MiB";
  const struct {
    const char* name;
    std::optional<std::uint64_t> declared;
    std::vector<std::string> pieces;
    std::optional<std::string> endless;
    // The most the source may have delivered by the time of the refusal. 0 means the declared size
    // alone must decide; kMiB + 65536 allows for a last read that runs past the limit; single
    // bytes allow no overrun, so there the first byte too many must end it.
    std::uint64_t most_delivered;
  } rows[] = {
      {"a declared size over the limit is not read at all", kMiB + 1, {}, "x", 0},
      {"a sparse terabyte", std::uint64_t{1} << 40, {}, "x", 0},
      {"one byte over", std::nullopt, {std::string(kMiB + 1, 'x')}, std::nullopt, kMiB + 65536},
      {"an endless stream", std::nullopt, {}, std::string(4096, '\0'), kMiB + 65536},
      {"an endless stream in single bytes", std::nullopt, {}, "<", kMiB + 1},
      {"a file that grows past the limit after its size was taken", 16, {}, "a", kMiB + 65536},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSource source;
    source.declared = row.declared;
    source.pieces = row.pieces;
    source.endless = row.endless;
    EXPECT_EQ(read_bounded_text(source, kMiB), std::unexpected(too_large));
    EXPECT_LE(source.delivered, row.most_delivered);
    // Exactly kMiB bytes would be acceptable, so without a declared size over the limit the reader
    // must have seen more than that before it refuses.
    if (row.most_delivered > 0) {
      EXPECT_GT(source.delivered, kMiB);
    }
  }
}

TEST(BoundedReading, RefusesBytesThatAreNotUtf8AsSoonAsTheyArrive) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::optional<std::string> endless;
  } rows[] = {
      {"random bytes first", {"\xFF\xFE"}, std::string(4096, 'x')},
      {"after a megabyte of text", {std::string(kMiB / 2, 'x'), "caf\xE9"}, "x"},
      {"a sequence broken across pieces", {"\xE2\x98", "A"}, "x"},
      {"a sequence cut short by the end", {"abc\xE2\x98"}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSource source;
    source.pieces = row.pieces;
    source.endless = row.endless;
    // The limit is twice the bound on delivered bytes below, so a reader that checked the encoding
    // only after reading everything would fail this test.
    EXPECT_EQ(read_bounded_text(source, 2 * kMiB),
              std::unexpected(std::string("stream did not contain valid UTF-8")));
    EXPECT_LT(source.delivered, kMiB) << "an endless stream must stop at the fault";
  }
}

TEST(BoundedReading, ReportsFailuresAsTexts) {
  FakeSource failing;
  failing.pieces = {"<a>"};
  // The error comes after "<a>" has been delivered, so the text read so far is dropped and the
  // source's message is passed on unchanged.
  failing.error = "Input/output error (os error 5)";
  EXPECT_EQ(read_bounded_text(failing, kMiB), std::unexpected(*failing.error));

  FakeSource throwing;
  throwing.throws = true;
  EXPECT_EQ(read_bounded_text(throwing, kMiB), std::unexpected(std::string("out of memory")));

  // Room for a size no string can hold is an allocation failure, not an abort.
  FakeSource impossible;
  impossible.declared = std::uint64_t{1} << 63;
  // The largest possible limit lets the declared 2^63 bytes through the size check, so that making
  // room for them is what fails.
  EXPECT_EQ(read_bounded_text(impossible, std::numeric_limits<std::size_t>::max()),
            std::unexpected(std::string("out of memory")));
}

TEST(BoundedReading, NamesTheLimitInTheRefusal) {
  EXPECT_EQ(describe_input_too_large(kDefaultInputLimit),
            "input is larger than the limit of 256 MiB");
  // 1000 is not a whole number of MiB, so the limit is given in bytes.
  EXPECT_EQ(describe_input_too_large(1000), "input is larger than the limit of 1000 bytes");
}

}  // namespace
}  // namespace onsetra
