#include "plain_text.h"

#include <array>

namespace onsetra {
namespace {

// The UTF-8 encodings of the White_Space characters above ASCII.
constexpr std::array<std::string_view, 19> kWideWhiteSpace = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

bool is_ascii_white_space(char c) {
  return (c >= '\t' && c <= '\r') || c == ' ';
}

// The length of the white-space character at the front (or back) of `text`, or 0.
std::size_t white_space_at(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  const char edge = at_end ? text.back() : text.front();
  if (is_ascii_white_space(edge)) return 1;
  if (static_cast<unsigned char>(edge) < 0x80) return 0;
  auto matches = [&](std::string_view candidate) {
    return at_end ? text.ends_with(candidate) : text.starts_with(candidate);
  };
  for (std::string_view candidate : kWideWhiteSpace) {
    if (matches(candidate)) return candidate.size();
  }
  return 0;
}

// Whether the edge byte alone says that no white space stands there: an ASCII
// byte that is not white space, as at both ends of nearly every text.
bool ends_trimming(char edge) {
  return static_cast<unsigned char>(edge) < 0x80 && !is_ascii_white_space(edge);
}

}  // namespace

std::string_view trim_text(std::string_view text) {
  while (!text.empty() && !ends_trimming(text.front())) {
    const std::size_t n = white_space_at(text, false);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty() && !ends_trimming(text.back())) {
    const std::size_t n = white_space_at(text, true);
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

bool is_id_of_kind(std::string_view value, char letter) {
  if (value.size() < 2 || value.front() != letter) return false;
  for (char c : value.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace onsetra
