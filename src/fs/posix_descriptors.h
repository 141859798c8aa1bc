// What the POSIX file code shares: the wording of system errors, a descriptor
// closed on every path out, a write that takes all of its text, and the
// signals a save holds off.
#pragma once

#include <signal.h>

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace onsetra::posix {

// The errno value `code` in the form of fs/os_error.h.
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

// The signals that end a process and that a save may hold off or intercept:
// SIGQUIT too, which ends it like the others, with a core file besides.
inline constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
sigset_t ending_signals();

// Holds the ending signals back on this thread for its lifetime, so that a
// step of a save (a file created and watched, or named and put in place) is
// done as one.
class SignalHold {
 public:
  SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  ~SignalHold();

 private:
  sigset_t previous_{};
};

}  // namespace onsetra::posix
