// onsetra-mcp: an MCP server on standard input and output. Each line in is one
// JSON-RPC message, each line out one reply; stdout carries nothing else.
// Ends with status 0 when standard input closes.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "fs/text_files.h"
#include "mcp/line_reader.h"
#include "mcp/mcp_session.h"
#include "mcp/onsetra_server.h"
#include "mcp/server_process.h"

namespace {

// Lines and replies past this size, and tool calls, may leave much free memory
// behind; only then is the heap asked for it, since asking walks the heap.
constexpr std::size_t kLargeMessageBytes = std::size_t{1} << 20;

// Writes `line` and a line feed to standard output; false once it is closed.
bool write_line(std::string line) {
  line.push_back('\n');
  return onsetra::write_standard_output(line).has_value();
}

int serve() {
  const onsetra::mcp::OnsetraServer server;
  onsetra::mcp::McpSession session(server, onsetra::mcp::onsetra_identity());
  onsetra::mcp::LineReader reader(onsetra::mcp::kStandardInput, onsetra::mcp::kMaxMessageBytes);
  std::string line;
  for (;;) {
    std::string reply;
    bool may_leave_memory = false;
    try {
      switch (reader.next(line)) {
        case onsetra::mcp::LineStatus::End:
          return 0;
        case onsetra::mcp::LineStatus::TooLong:
          reply = onsetra::mcp::McpSession::reject_oversized_line();
          may_leave_memory = true;  // up to the limit was held before it was seen
          break;
        case onsetra::mcp::LineStatus::OutOfMemory:
          reply = onsetra::mcp::McpSession::reject_line_out_of_memory();
          may_leave_memory = true;
          break;
        case onsetra::mcp::LineStatus::Line:
          if (auto answer = session.handle_line(line)) reply = std::move(*answer);
          may_leave_memory = session.last_line_called_tool() || line.size() > kLargeMessageBytes;
          break;
      }
    } catch (const std::bad_alloc&) {
      // Not even room for the reply the session would give.
      reply = onsetra::mcp::McpSession::reject_line_out_of_memory();
      may_leave_memory = true;
    }
    may_leave_memory = may_leave_memory || reply.size() > kLargeMessageBytes;
    if (!reply.empty() && !write_line(std::move(reply))) {
      std::fputs("onsetra-mcp: standard output is closed; stopping.\n", stderr);
      return 1;
    }
    if (may_leave_memory) {
      line.clear();
      line.shrink_to_fit();  // a large line's buffer goes back with the rest
      onsetra::mcp::return_spare_memory();
    }
  }
}

}  // namespace

int main() {
  onsetra::mcp::prepare_standard_streams();
  try {
    return serve();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "onsetra-mcp: %s\n", error.what());
    return 1;
  }
}
