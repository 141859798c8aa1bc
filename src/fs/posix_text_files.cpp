// The file side of reading and writing on POSIX systems: descriptors as byte
// sources, the atomic replace of regular files, writing in place to devices,
// FIFOs and sockets, and keeping a replaced file's mode and owner.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>

#include "fs/posix_save_guard.h"
#include "fs/text_files.h"

namespace onsetra {
namespace {

std::string os_error(int code) {
  return fmt::format("{} (os error {})", std::generic_category().message(code), code);
}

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

class DescriptorSource final : public ByteSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}

  std::optional<std::uint64_t> declared_size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
  }

  std::expected<std::size_t, std::string> read_some(std::span<char> buffer) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::unexpected(os_error(errno));
    }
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
    // A write that takes nothing would be retried forever.
    if (written == 0) return std::unexpected(os_error(EIO));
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

// A device, FIFO or socket cannot be replaced without breaking whoever uses
// it, and has no atomic replace to offer: it is written as `>` would.
std::expected<void, std::string> write_in_place(const std::string& path, std::string_view text) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(os_error(errno));
  if (auto written = write_all(file.get(), text); !written) return written;
  if (file.close() != 0) return std::unexpected(os_error(errno));
  return {};
}

// The replacement takes over the replaced file's owner and group. Only root
// may give a file away; anyone may hand it to a group they belong to, so the
// group is kept alone where the owner cannot be. Where neither is allowed the
// new file stays the writer's.
void keep_owner(int fd, const struct stat& replaced) {
  if (replaced.st_uid == ::geteuid() && replaced.st_gid == ::getegid()) return;
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) == 0) return;
  [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
}

std::expected<void, std::string> replace_atomically(const std::string& path,
                                                    const struct stat* replaced,
                                                    std::string_view text) {
  const std::string folder = folder_of(path);
  posix::SaveGuard guard;

  // A fresh name beside the destination, so the final rename stays within one
  // file system. O_EXCL makes a clash with any other file fail instead of
  // writing into it; 0666 lets the umask decide the bits of a new file. The
  // file is created and watched with the ending signals held, so no signal
  // finds it unwatched, and none removes a clashing file that is not ours.
  std::random_device entropy;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = fmt::format("{}/.onsetra-{:08x}.tmp", folder, entropy());
    posix::SignalHold hold;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(os_error(errno));
    if (fd >= 0) guard.watch(temporary.c_str());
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
  if (replaced != nullptr) {
    keep_owner(file.get(), *replaced);
    // After the owner: changing it clears the set-user-ID and set-group-ID bits.
    if (::fchmod(file.get(), replaced->st_mode & 07777) != 0) return fail(errno);
  }
  if (::fsync(file.get()) != 0) return fail(errno);
  if (file.close() != 0) return fail(errno);
  {
    posix::SignalHold hold;
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
    guard.forget();
  }

  // Make the rename itself durable; a failure here no longer affects the data.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return {};
}

}  // namespace

std::expected<std::string, std::string> read_text_file(const std::string& path, std::size_t limit) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(os_error(errno));
  DescriptorSource source(file.get());
  return read_bounded_text(source, limit);
}

namespace {

// Why `info` is not something read_regular_text_file reads, or nothing.
std::optional<std::string> refuse_unless_regular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  return std::string(kNotRegularFile);
}

}  // namespace

std::expected<std::string, std::string> read_regular_text_file(const std::string& path,
                                                               std::size_t limit) {
  // Looked at first, so that a device is never even opened; looked at again
  // through the descriptor, since the path may name something else by then.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(os_error(errno));
  if (auto refusal = refuse_unless_regular(info)) return std::unexpected(std::move(*refusal));
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(os_error(errno));
  if (::fstat(file.get(), &info) != 0) return std::unexpected(os_error(errno));
  if (auto refusal = refuse_unless_regular(info)) return std::unexpected(std::move(*refusal));
  DescriptorSource source(file.get());
  return read_bounded_text(source, limit);
}

std::expected<std::string, std::string> read_standard_input(std::size_t limit) {
  DescriptorSource source(STDIN_FILENO);
  return read_bounded_text(source, limit);
}

std::expected<void, std::string> write_standard_output(std::string_view text) {
  return write_all(STDOUT_FILENO, text);
}

std::expected<void, std::string> write_text_file_atomic(const std::string& requested_path,
                                                        std::string_view text) {
  struct stat existing {};
  if (::stat(requested_path.c_str(), &existing) != 0) {
    return replace_atomically(resolve_link(requested_path), nullptr, text);
  }
  if (S_ISDIR(existing.st_mode)) return std::unexpected(os_error(EISDIR));
  if (!S_ISREG(existing.st_mode)) return write_in_place(requested_path, text);
  return replace_atomically(resolve_link(requested_path), &existing, text);
}

}  // namespace onsetra
