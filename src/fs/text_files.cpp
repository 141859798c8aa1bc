#include "fs/text_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace onsetra {
namespace {

std::string os_error(int code) {
  return fmt::format("{} (os error {})", std::generic_category().message(code), code);
}

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// Closes a descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failure to close (a late write error) is seen.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A destination that is a symbolic link is written through: the link stays and
// the file it names gets the new content.
std::string resolve_link(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  ::free(resolved);
  return target;
}

}  // namespace

std::expected<std::string, std::string> read_text_from_fd(int fd) {
  // Reads straight into the text's own storage: for a regular file that is
  // one allocation of its size (and a byte more, to see the end in the same
  // call); anything else grows by doubling.
  std::size_t capacity = std::size_t{1} << 16;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    capacity = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::string text;
  int error = 0;
  for (;;) {
    if (text.size() == capacity) capacity *= 2;
    bool at_end = false;
    const std::size_t filled = text.size();
    text.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
      const ssize_t got = ::read(fd, data + filled, size - filled);
      if (got < 0) {
        error = errno;
        return filled;
      }
      at_end = got == 0;
      return filled + static_cast<std::size_t>(got);
    });
    if (error == EINTR) {
      error = 0;
      continue;
    }
    if (error != 0) return std::unexpected(os_error(error));
    if (at_end) break;
  }
  if (!is_valid_utf8(text)) return std::unexpected(std::string(kNotUtf8));
  return text;
}

std::expected<std::string, std::string> read_text_file(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(os_error(errno));
  return read_text_from_fd(file.get());
}

std::expected<void, std::string> write_text_file_atomic(const std::string& requested_path,
                                                        std::string_view text) {
  const std::string path = resolve_link(requested_path);
  const std::string folder = folder_of(path);

  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return std::unexpected(os_error(EISDIR));

  // A fresh name beside the destination, so the final rename stays within one
  // file system. O_EXCL makes a clash with any other file fail instead of
  // writing into it; 0666 lets the umask decide the bits of a new file.
  std::random_device entropy;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = fmt::format("{}/.onsetra-{:08x}.tmp", folder, entropy());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(os_error(errno));
  }
  if (fd < 0) return std::unexpected(os_error(EEXIST));
  FileDescriptor file(fd);

  auto fail = [&](int code) {
    ::unlink(temporary.c_str());
    return std::unexpected(os_error(code));
  };
  if (auto written = write_all(file.get(), text); !written) {
    ::unlink(temporary.c_str());
    return written;
  }
  if (exists && ::fchmod(file.get(), existing.st_mode & 07777) != 0) return fail(errno);
  if (::fsync(file.get()) != 0) return fail(errno);
  if (file.close() != 0) return fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);

  // Make the rename itself durable; a failure here no longer affects the data.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return {};
}

}  // namespace onsetra
