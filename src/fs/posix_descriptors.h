// What the POSIX file code shares: the wording of system errors, a descriptor
// closed on every path out, and a write that takes all of its text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace onsetra::posix {

// "{message} (os error {code})", the one form every system error takes.
std::string os_error(int code);

// Owns a descriptor and closes it on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes the descriptor held so far and holds `fd` instead.
  void reset(int fd);
  // Hands the descriptor over, to be closed by its new owner.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now so that a failure to close (a late write error) is seen.
  int close();

 private:
  int fd_;
};

// Writes all of `text`, retrying interrupted and partial writes.
std::expected<void, std::string> write_all(int fd, std::string_view text);

}  // namespace onsetra::posix
