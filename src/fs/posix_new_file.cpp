// A file created only where no name stands yet: the starter document the tool
// writes must never replace a document someone has been filling in.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fs/posix_descriptors.h"
#include "fs/text_files.h"

namespace onsetra {

std::expected<NewFile, std::string> write_new_text_file(const std::string& path,
                                                        std::string_view text) {
  // O_EXCL with O_CREAT fails on any existing name, a symbolic link included,
  // without following it.
  constexpr mode_t kReadWriteForAll = 0666;  // narrowed by the umask
  posix::FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kReadWriteForAll));
  if (!file.is_open()) {
    if (errno == EEXIST) return NewFile::AlreadyThere;
    return std::unexpected(posix::os_error(errno));
  }
  auto written = posix::write_all(file.get(), text);
  if (written && file.close() != 0) written = std::unexpected(posix::os_error(errno));
  if (!written) {
    ::unlink(path.c_str());
    return std::unexpected(written.error());
  }
  return NewFile::Written;
}

}  // namespace onsetra
