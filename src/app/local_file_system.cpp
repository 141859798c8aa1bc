// The real file system simply forwards to the shared text-file helpers, so the
// desktop commands and the command-line tool read and write files identically.
#include "app/file_system.h"
#include "fs/text_files.h"

namespace onsetra {

std::expected<std::string, std::string> LocalFileSystem::read_text(const std::string& path) {
  return read_text_file(path);
}

std::expected<void, std::string> LocalFileSystem::write_text(const std::string& path,
                                                             std::string_view text) {
  return write_text_file_atomic(path, text);
}

}  // namespace onsetra
