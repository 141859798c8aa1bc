// JSON text a byte at a time: which bytes stand inside a string, which one a
// backslash escapes, and which are the text's own structure. Every check made
// on a line before it is parsed steps through it here, so that strings and
// escapes are told apart in one place. Judges no grammar: what the bytes mean
// is left to the visitor each check brings. The text may come in pieces.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace onsetra::mcp {

enum class JsonByte {
  Outside,     // outside any string: brackets, colons, commas, scalars, space
  OpenQuote,   // the quote that opens a string
  Text,        // a byte of a string as it stands
  Backslash,   // the backslash that starts an escape
  Escaped,     // the byte a backslash escapes
  CloseQuote,  // the quote that closes a string
};

inline bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class JsonScanner {
 public:
  // Tells `visitor(kind, byte, offset)` what each byte of `bytes` is, its
  // offset counted from the first byte ever fed, until the visitor answers
  // false; false then.
  template <class Visitor>
  bool feed(std::string_view bytes, Visitor&& visitor) {
    for (const char c : bytes) {
      const JsonByte kind = classify(c);
      if (!visitor(kind, c, offset_++)) return false;
    }
    return true;
  }

 private:
  JsonByte classify(char c) {
    if (escaped_) {
      escaped_ = false;
      return JsonByte::Escaped;
    }
    if (!in_string_) {
      in_string_ = c == '"';
      return in_string_ ? JsonByte::OpenQuote : JsonByte::Outside;
    }
    if (c == '\\') {
      escaped_ = true;
      return JsonByte::Backslash;
    }
    if (c == '"') {
      in_string_ = false;
      return JsonByte::CloseQuote;
    }
    return JsonByte::Text;
  }

  bool in_string_ = false;
  bool escaped_ = false;
  std::size_t offset_ = 0;
};

// A whole text at once.
template <class Visitor>
bool scan_json(std::string_view text, Visitor&& visitor) {
  JsonScanner scanner;
  return scanner.feed(text, std::forward<Visitor>(visitor));
}

}  // namespace onsetra::mcp
