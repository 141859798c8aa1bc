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

// Only a pipe can be asked whether bytes wait in it; a file or a console is
// read at once.
bool wait_for_input(int fd, std::chrono::milliseconds timeout) {
  // The C runtime hands the descriptor's handle over as a number.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_PIPE) return true;
  constexpr DWORD kPollMilliseconds = 10;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
      return true;  // bytes, or a closed pipe the read will report
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::Sleep(kPollMilliseconds);
  }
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
