// The real file system forwards to the shared text-file helpers, so the
// desktop commands and the command-line tool write files identically. Reading
// takes regular files only, as the agent server does: what the user picked in
// the dialog could be a FIFO with no writer or a device, and waiting on it
// would freeze the window. The tool reads streams, where its user chose one.
#include "app/file_system.h"
#include "fs/text_files.h"

namespace onsetra {

std::expected<std::string, std::string> LocalFileSystem::read_text(const std::string& path) {
  return read_regular_text_file(path);
}

std::expected<void, std::string> LocalFileSystem::write_text(const std::string& path,
                                                             std::string_view text) {
  return write_text_file_atomic(path, text);
}

}  // namespace onsetra
