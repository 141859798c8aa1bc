/*
 * Runs is_valid_utf8 over a table of byte sequences, each with the verdict expected of it, at
 * shifting offsets between ASCII text, and over the empty text by itself.
 */
#include "fs/text_files.h"

#include <gtest/gtest.h>

#include <string>

namespace onsetra {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  // Holds for the whole text built around the bytes, as the ASCII on either side cannot change the
  // verdict.
  bool valid;
};

class Utf8Check : public ::testing::TestWithParam<Utf8Case> {};

// Each case stands once alone and once behind runs of ASCII of every length
// from 0 to 17, so the fault falls both inside and after the stretches the
// check skips eight bytes at a time.
TEST_P(Utf8Check, JudgesTheBytesWhereverTheyStand) {
  for (std::size_t prefix = 0; prefix <= 17; ++prefix) {
    // For "caf\xE9", prefix 4 puts the bad byte at index 7 and prefix 5 at index 8, either side of
    // an eight-byte boundary. The tail makes "\xE2\x98" meet a 't' where its third byte belongs.
    const std::string text = std::string(prefix, 'a') + GetParam().bytes + "tail";
    EXPECT_EQ(is_valid_utf8(text), GetParam().valid) << "after " << prefix << " ASCII bytes";
  }
}

// F4 8F BF BF is U+10FFFF and F4 90 80 80 would be U+110000, so these two rows pin the upper limit
// from both sides.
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
                           // GoogleTest builds the test's name from this, so each name must be
                           // unique and hold no spaces or punctuation.
                           return std::string(test.param.name);
                         });

// The cases above cannot reach this, since their text ends in "tail" even with no prefix.
TEST(Utf8Check, AcceptsAnEmptyText) {
  EXPECT_TRUE(is_valid_utf8(""));
}

}  // namespace
}  // namespace onsetra
