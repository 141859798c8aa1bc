// What a Windows console is handed: UTF-8 turned into UTF-16, in pieces that
// never cut a character in two. A cut inside a sequence would show as U+FFFD
// on both sides of the cut.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fs/windows_text.h"

namespace onsetra {
namespace {

TEST(ConsoleText, WideFromUtf8) {
  const struct {
    std::string_view utf8;
    std::wstring_view wide;
  } cases[] = {
      {"", L""},
      {"Duplicate evidence id 'E2'.", L"Duplicate evidence id 'E2'."},
      {"caf\xC3\xA9 \xC2\xABInformes\xC2\xBB", L"caf\u00E9 \u00ABInformes\u00BB"},
      {"\xE5\x85\xA5\xE5\x8A\x9B.xml", L"\u5165\u529B.xml"},
      {"\xF0\x9F\x99\x82", L"\U0001F642"},  // a surrogate pair
      {"a\xFF!", L"a\uFFFD!"},              // not UTF-8: shown as the replacement
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wide_from_utf8(c.utf8), c.wide) << ::testing::PrintToString(std::string(c.utf8));
  }
}

TEST(ConsoleText, PiecesEndBetweenCharacters) {
  const struct {
    std::string_view text;
    std::size_t most;
    std::size_t piece;
  } cases[] = {
      {"abc", 8, 3},                       // all of it fits
      {"abcdef", 4, 4},                    // ASCII: cut anywhere
      {"ab\xC3\xA9", 3, 2},                // é would be cut after its first byte
      {"a\xE5\x85\xA5z", 3, 1},            // 入 would be cut after two of its three
      {"a\xF0\x9F\x99\x82z", 4, 1},        // a four-byte sequence, cut before its last byte
      {"ab\xC3\xA9z", 4, 4},               // the cut falls right after é
      {"\x80\x80\x80\x80\x80\x80", 4, 4},  // no sequence starts near the cut
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_piece_length(c.text, c.most), c.piece)
        << ::testing::PrintToString(std::string(c.text)) << " in pieces of " << c.most;
  }
}

}  // namespace
}  // namespace onsetra
