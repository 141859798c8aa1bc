#include <malloc.h>

#include <csignal>

#include "mcp/server_process.h"

namespace onsetra::mcp {
void prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
}

void return_spare_memory(std::size_t kept_free_bytes) {
  if (mallinfo2().fordblks > kept_free_bytes) malloc_trim(0);
}

}  // namespace onsetra::mcp

// The arguments arrive as the bytes the caller gave.
int main(int argc, char** argv) {
  return onsetra::mcp::run_server(argc, argv);
}
