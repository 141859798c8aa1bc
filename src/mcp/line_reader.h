// Splits a byte stream into newline-delimited messages without ever holding
// more than one message's worth of bytes: a line longer than the limit is
// skipped to its end and reported, so the next line is read as usual.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/message_id.h"

namespace onsetra::mcp {

// The largest message the server accepts.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{64} << 20;

enum class LineStatus { Line, TooLong, OutOfMemory, End };

class LineReader {
 public:
  LineReader(int fd, std::size_t max_line_bytes);

  // Line: `line` holds the next line without its line feed (a final line
  // without one counts too). TooLong: a line over the limit was skipped and
  // `line` is empty. OutOfMemory: a line there was no memory for was skipped
  // the same way. End: the stream is closed or failed.
  LineStatus next(std::string& line);

  // Whether bytes already read wait in the buffer (or the stream has ended),
  // so that next() starts without waiting for the stream.
  bool has_buffered_input() const { return begin_ != end_ || at_end_; }

  // The first few kilobytes of the line last skipped as TooLong or
  // OutOfMemory, enough to find the request's id in.
  std::string_view skipped_line_start() const { return skipped_line_start_; }

  // The request id of the line last skipped, wherever it stood in the line;
  // null when it held none.
  Json skipped_line_id() const { return skipped_line_id_.id(); }

 private:
  bool fill();
  void keep_start_of_skipped_line(const std::string& line, std::string_view chunk);

  int fd_;
  std::size_t max_line_bytes_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  std::string skipped_line_start_;
  MessageIdFinder skipped_line_id_;
};

}  // namespace onsetra::mcp
