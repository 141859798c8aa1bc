#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fs/utf8.h"

namespace onsetra {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

class Utf8Check : public ::testing::TestWithParam<Utf8Case> {};

// Each case stands once alone and once behind runs of ASCII of every length
// from 0 to 17, so the fault falls both inside and after the stretches the
// check skips eight bytes at a time.
TEST_P(Utf8Check, JudgesTheBytesWhereverTheyStand) {
  for (std::size_t prefix = 0; prefix <= 17; ++prefix) {
    const std::string text = std::string(prefix, 'a') + GetParam().bytes + "tail";
    // Well-formed means the whole text is complete UTF-8.
    EXPECT_EQ(complete_utf8_prefix(text) == text.size(), GetParam().valid)
        << "after " << prefix << " ASCII bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Check,
                         ::testing::Values(Utf8Case{"Ascii", "plain", true},
                                           Utf8Case{"TwoBytes", "caf\xC3\xA9", true},
                                           Utf8Case{"ThreeBytes", "\xE2\x98\xBA", true},
                                           Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", true},
                                           Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
                                           Utf8Case{"Latin1", "caf\xE9", false},
                                           Utf8Case{"LoneContinuation", "\x80", false},
                                           Utf8Case{"OverlongSlash", "\xC0\xAF", false},
                                           Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", false},
                                           Utf8Case{"MissingContinuation", "\xE2\x98", false}),
                         [](const ::testing::TestParamInfo<Utf8Case>& test) {
                           return std::string(test.param.name);
                         });

TEST(Utf8Check, AcceptsAnEmptyText) {
  EXPECT_EQ(complete_utf8_prefix(""), 0u);
}

// A stream's piece may end inside a sequence: that much is held back until the
// next piece, unless what is there is already wrong.
TEST(Utf8Check, HoldsBackOnlyASoundSequenceCutShortAtTheEnd) {
  const struct {
    std::string bytes;
    std::optional<std::size_t> complete;
  } rows[] = {
      {"abc", 3},
      {"abc\xC3", 3},
      {"abc\xE2\x98", 3},
      {"abc\xF0\x9F\x98", 3},
      {"abcdefghij\xF0\x9F\x98", 10},
      {"abc\xE0\x80", std::nullopt},  // overlong already at its second byte
      {"abc\xED\xA0", std::nullopt},  // a surrogate already
      {"abc\xF4\x90", std::nullopt},  // above U+10FFFF already
      {"abc\xE2\x98\x41", std::nullopt},
      {"abc\xFF", std::nullopt},
      {"\xC3\xA9\xC3", 2},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(complete_utf8_prefix(row.bytes), row.complete) << ::testing::PrintToString(row.bytes);
  }
}

}  // namespace
}  // namespace onsetra
