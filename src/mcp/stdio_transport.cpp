#include "mcp/stdio_transport.h"

#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "fs/standard_streams.h"
#include "mcp/line_reader.h"
#include "mcp/server_process.h"

namespace onsetra::mcp {
namespace {

// Lines and replies past this size may leave much free memory behind, and a
// line buffer past it is not kept for the next line.
constexpr std::size_t kLargeMessageBytes = std::size_t{1} << 20;

// Free memory the heap may keep between calls; past this a large call's pages
// go back to the system once its reply is out.
constexpr std::size_t kKeptFreeBytes = std::size_t{64} << 20;

// Writes `line` and a line feed to standard output; false once it is closed.
bool write_line(std::string line) {
  line.push_back('\n');
  return write_standard_stream(StandardStream::Output, line);
}

// Whether the session has calls to answer at a deadline that comes before
// the next line does: waits for input until then.
bool input_waits_past_deadline(const McpSession& session, const LineReader& reader) {
  const auto deadline = session.roots_deadline();
  if (!deadline || reader.has_buffered_input()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now >= *deadline) return true;
  return !wait_for_input(kStandardInput,
                         std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
}

}  // namespace

int serve_standard_streams(McpSession& session, HeavyCallNotice& heavy_calls) {
  LineReader reader(kStandardInput, kMaxMessageBytes);
  std::string line;
  for (;;) {
    std::vector<std::string> lines;
    bool may_leave_memory = false;
    try {
      if (input_waits_past_deadline(session, reader)) {
        lines = session.handle_time(std::chrono::steady_clock::now());
      } else {
        switch (reader.next(line)) {
          case LineStatus::End:
            return 0;
          case LineStatus::TooLong:
            lines.push_back(McpSession::reject_oversized_line(reader.skipped_line_start(),
                                                              reader.skipped_line_id()));
            may_leave_memory = true;  // up to the limit was held before it was seen
            break;
          case LineStatus::OutOfMemory:
            lines.push_back(McpSession::reject_line_out_of_memory(reader.skipped_line_start(),
                                                                  reader.skipped_line_id()));
            may_leave_memory = true;
            break;
          case LineStatus::Line:
            lines = session.handle_line(line);
            may_leave_memory = line.size() > kLargeMessageBytes;
            break;
        }
      }
    } catch (const std::bad_alloc&) {
      // Not even room for the reply the session would give.
      lines.assign(1, McpSession::reject_line_out_of_memory({}));
      may_leave_memory = true;
    }
    may_leave_memory = heavy_calls.take() || may_leave_memory;
    for (std::string& out : lines) {
      may_leave_memory = may_leave_memory || out.size() > kLargeMessageBytes;
      if (!write_line(std::move(out))) {
        write_standard_stream(StandardStream::Error,
                              "onsetra-mcp: standard output is closed; stopping.\n");
        return 1;
      }
    }
    if (may_leave_memory || line.capacity() > kLargeMessageBytes) {
      // Assigning an empty string would keep the old buffer.
      line.clear();
      line.shrink_to_fit();
    }
    if (may_leave_memory) return_spare_memory(kKeptFreeBytes);
  }
}

}  // namespace onsetra::mcp
