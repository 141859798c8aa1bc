#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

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

void return_spare_memory() {
  if (mallinfo2().fordblks > kKeptFreeBytes) malloc_trim(0);
}

}  // namespace onsetra::mcp
