// JSON text as it goes by: which bytes stand inside a string, which one a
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
  Text,        // a string's bytes as they stand
  Backslash,   // the backslash that starts an escape
  Escaped,     // the byte a backslash escapes
  CloseQuote,  // the quote that closes a string
};

inline bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class JsonScanner {
 public:
  // Tells `visitor(kind, bytes, offset)` what the bytes of `bytes` are, until
  // it answers false; false then. A run of a string's text comes whole, every
  // other byte on its own; the offset counts from the first byte ever fed.
  template <class Visitor>
  bool feed(std::string_view bytes, Visitor&& visitor) {
    // The state in locals, so that the loop keeps it in registers whatever
    // the visitor does.
    bool in_string = in_string_;
    bool escaped = escaped_;
    std::size_t i = 0;
    bool going = true;
    while (going && i < bytes.size()) {
      const char c = bytes[i];
      JsonByte kind = JsonByte::Text;
      std::size_t end = i + 1;
      if (escaped) {
        escaped = false;
        kind = JsonByte::Escaped;
      } else if (!in_string) {
        in_string = c == '"';
        kind = in_string ? JsonByte::OpenQuote : JsonByte::Outside;
      } else if (c == '\\') {
        escaped = true;
        kind = JsonByte::Backslash;
      } else if (c == '"') {
        in_string = false;
        kind = JsonByte::CloseQuote;
      } else {
        while (end < bytes.size() && bytes[end] != '"' && bytes[end] != '\\') ++end;
      }
      going = visitor(kind, bytes.substr(i, end - i), offset_ + i);
      i = end;
    }
    in_string_ = in_string;
    escaped_ = escaped;
    offset_ += i;
    return going;
  }

 private:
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
