#include <malloc.h>

#include <csignal>

#include "mcp/server_process.h"

namespace onsetra::mcp {
namespace {

// Free memory the heap may keep between calls; past this a large call's pages
// go back to the system once its reply is out.
constexpr std::size_t kKeptFreeBytes = std::size_t{64} << 20;

}  // namespace

void prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
}

void return_spare_memory() {
  if (mallinfo2().fordblks > kKeptFreeBytes) malloc_trim(0);
}

}  // namespace onsetra::mcp

// The arguments arrive as the bytes the caller gave.
int main(int argc, char** argv) {
  return onsetra::mcp::run_server(argc, argv);
}
