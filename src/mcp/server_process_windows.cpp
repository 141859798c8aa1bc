#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "mcp/server_process.h"

namespace onsetra::mcp {

void prepare_standard_streams() {
  // A closed pipe already makes a write fail on Windows; only the CR LF and
  // Ctrl-Z handling of text mode has to go.
  ::_setmode(kStandardInput, _O_BINARY);
  ::_setmode(1, _O_BINARY);
}

bool write_line(std::string line) {
  line.push_back('\n');
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  std::string_view rest = line;
  while (!rest.empty()) {
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(rest.size(), DWORD{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(output, rest.data(), wanted, &written, nullptr) || written == 0) return false;
    rest.remove_prefix(written);
  }
  return true;
}

// Windows' heap gives a large block back when it is freed and decommits free
// space beyond its own threshold: there is nothing to trim here.
void return_spare_memory() {}

}  // namespace onsetra::mcp
