#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "fs/windows_text.h"
#include "mcp/server_process.h"

namespace onsetra::mcp {

void prepare_standard_streams() {
  // A closed pipe already makes a write fail on Windows; only the CR LF and
  // Ctrl-Z handling of text mode has to go.
  ::_setmode(kStandardInput, _O_BINARY);
  ::_setmode(1, _O_BINARY);
}

// Windows' heap gives a large block back when it is freed and decommits free
// space beyond its own threshold: there is nothing to trim here.
void return_spare_memory(std::size_t /*kept_free_bytes*/) {}

}  // namespace onsetra::mcp

// The arguments arrive as UTF-16 (wmain, linked with -municode) and become
// UTF-8, so any folder name reaches --allow intact.
int wmain(int argc, wchar_t** argv) {
  onsetra::Utf8Arguments arguments(argc, argv);
  return onsetra::mcp::run_server(arguments.count(), arguments.argv());
}
