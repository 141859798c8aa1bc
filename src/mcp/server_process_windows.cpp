#include <fcntl.h>
#include <io.h>
#include <windows.h>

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
void return_spare_memory() {}

}  // namespace onsetra::mcp
