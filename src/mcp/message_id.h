// The id of a request whose line is refused before it is parsed (too long,
// too deep, a NUL byte), so that the refusal can still go out under it. The
// line's top-level members are read as they stand, its values never built.
#pragma once

#include <string>
#include <string_view>

#include "mcp/json_rpc.h"
#include "mcp/json_scan.h"

namespace onsetra::mcp {

// A string or an integer: what a request's id may be.
bool is_valid_id(const Json& id);

// The request id of a whole line, wherever it stands among the top-level
// members, found in one pass without parsing the values; null when there is
// none, or the line is no JSON object.
Json find_message_id(std::string_view line);

// The request id a line starts with: a cheap look at its first few kilobytes
// for a top-level "id" member holding a string or an integer. Null when none
// is found there.
Json scan_leading_id(std::string_view line);

// Whether the key a string holds is "id", told as its bytes go by; an escape
// makes it another key.
class IdKeyMatch {
 public:
  // The key's next bytes, its quotes left out.
  void take(JsonByte kind, std::string_view bytes);
  bool is_id() const { return matched_ == 2; }

 private:
  int matched_ = 0;  // the bytes of "id" seen so far; -1 once it is another key
};

// Finds a line's top-level "id" member as its bytes go by, keeping no more
// than the id's own few bytes: for a line too long to be kept whole. Reads
// looser than find_message_id, which has the whole line to judge: a key is
// any string that follows the opening brace or a top-level comma, and the id
// runs from its colon to the next top-level comma or closing brace.
class MessageIdFinder {
 public:
  void feed(std::string_view bytes);
  // The first top-level id the bytes fed so far hold, when it is a string or
  // an integer; else null.
  Json id() const;
  void reset() { *this = MessageIdFinder(); }

 private:
  // False once nothing more is to be learned from the line.
  bool step(JsonByte kind, std::string_view bytes);

  JsonScanner scanner_;
  bool started_ = false;  // the first byte that is not space was seen
  bool object_ = false;   // and it opened an object
  int depth_ = 0;
  bool expect_key_ = false;
  bool in_key_ = false;
  IdKeyMatch key_;  // the key being read
  bool key_is_id_ = false;
  bool in_value_ = false;
  std::string value_;  // the id's text, while it is short enough to be one
  bool found_ = false;
};

}  // namespace onsetra::mcp
