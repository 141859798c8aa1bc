#include "mcp/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace onsetra::mcp {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
// As much of a skipped line as is kept for its id.
constexpr std::size_t kSkippedLineStartBytes = 4096;

}  // namespace

LineReader::LineReader(int fd, std::size_t max_line_bytes)
    : fd_(fd), max_line_bytes_(max_line_bytes), buffer_(kChunkBytes) {}

bool LineReader::fill() {
  if (at_end_) return false;
  for (;;) {
    // mingw's read takes an unsigned int count; the buffer fits one.
    const auto got = ::read(fd_, buffer_.data(), static_cast<unsigned int>(buffer_.size()));
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    at_end_ = true;
    return false;
  }
}

void LineReader::keep_start_of_skipped_line(const std::string& line, std::string_view chunk) {
  try {
    skipped_line_start_.assign(line, 0, std::min(line.size(), kSkippedLineStartBytes));
    skipped_line_start_.append(
        chunk.substr(0, kSkippedLineStartBytes - skipped_line_start_.size()));
  } catch (const std::bad_alloc&) {
    skipped_line_start_.clear();  // the reply then goes out without the id
  }
}

LineStatus LineReader::next(std::string& line) {
  skipped_line_start_.clear();
  skipped_line_id_.reset();
  line.clear();
  // Line while the line is being kept; TooLong or OutOfMemory once it is only
  // skipped to its end.
  LineStatus status = LineStatus::Line;
  bool started = false;
  for (;;) {
    if (begin_ == end_ && !fill()) {
      if (status != LineStatus::Line) return status;
      return started ? LineStatus::Line : LineStatus::End;
    }
    started = true;
    const char* first = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* newline = std::memchr(first, '\n', available);
    const std::size_t taken =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - first)
                           : available;
    if (status == LineStatus::Line) {
      if (line.size() + taken > max_line_bytes_) {
        status = LineStatus::TooLong;
      } else {
        try {
          line.append(first, taken);
        } catch (const std::bad_alloc&) {
          status = LineStatus::OutOfMemory;
        }
      }
      if (status != LineStatus::Line) {
        keep_start_of_skipped_line(line, {first, taken});
        skipped_line_id_.feed(line);
        skipped_line_id_.feed({first, taken});
        line.clear();
      }
    } else {
      skipped_line_id_.feed({first, taken});
    }
    if (newline == nullptr) {
      begin_ = end_;
      continue;
    }
    begin_ += taken + 1;
    return status;
  }
}

}  // namespace onsetra::mcp
