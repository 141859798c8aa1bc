// The server's process on Linux: the entry, the standard streams and the
// heap (glibc's malloc_trim).
#include <malloc.h>
#include <poll.h>

#include <csignal>

#include "mcp/server_process.h"

namespace onsetra::mcp {
void prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
}

bool wait_for_input(int fd, std::chrono::milliseconds timeout) {
  pollfd watched{fd, POLLIN, 0};
  const int ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
  // An interrupted wait or a failed one: the read that follows tells.
  return ready != 0;
}

void return_spare_memory(std::size_t kept_free_bytes) {
  if (mallinfo2().fordblks > kept_free_bytes) malloc_trim(0);
}

}  // namespace onsetra::mcp

// The arguments arrive as the bytes the caller gave.
int main(int argc, char** argv) {
  return onsetra::mcp::run_server(argc, argv);
}
