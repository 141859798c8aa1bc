// onsetra-mcp: an MCP server on standard input and output. Each line in is one
// JSON-RPC message, each line out one reply; stdout carries nothing else.
// Ends with status 0 when standard input closes.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "mcp/line_reader.h"
#include "mcp/mcp_session.h"
#include "mcp/onsetra_server.h"

namespace {

// Free memory the heap may keep between calls; past this a large call's pages
// go back to the system once its reply is out.
constexpr std::size_t kKeptFreeBytes = std::size_t{64} << 20;

bool write_line(std::string line) {
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int serve() {
  const onsetra::mcp::OnsetraServer server;
  onsetra::mcp::McpSession session(server, onsetra::mcp::onsetra_identity());
  onsetra::mcp::LineReader reader(STDIN_FILENO, onsetra::mcp::kMaxMessageBytes);
  std::string line;
  for (;;) {
    std::string reply;
    try {
      switch (reader.next(line)) {
        case onsetra::mcp::LineStatus::End:
          return 0;
        case onsetra::mcp::LineStatus::TooLong:
          reply = onsetra::mcp::McpSession::reject_oversized_line();
          break;
        case onsetra::mcp::LineStatus::Line:
          if (auto answer = session.handle_line(line)) reply = std::move(*answer);
          break;
      }
    } catch (const std::bad_alloc&) {
      // No room for the line itself: what is left of it reads as a new line
      // and is answered as malformed.
      reply = onsetra::mcp::encode_error(
          nullptr, {onsetra::mcp::error_code::kInternalError, "Internal error: out of memory."});
    }
    if (!reply.empty() && !write_line(std::move(reply))) {
      std::fputs("onsetra-mcp: standard output is closed; stopping.\n", stderr);
      return 1;
    }
    if (mallinfo2().fordblks > kKeptFreeBytes) malloc_trim(0);
  }
}

}  // namespace

int main() {
  // A client that goes away must not kill us mid-write: the write fails instead.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return serve();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "onsetra-mcp: %s\n", error.what());
    return 1;
  }
}
