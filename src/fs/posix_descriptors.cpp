/*
 * Turns failed writes into error text, marks a holder without a descriptor with -1, and blocks the
 * ending signals for one thread.
 */
#include "fs/posix_descriptors.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "fs/os_error.h"

namespace onsetra::posix {

std::string os_error(int code) {
  return describe_os_error(std::generic_category().message(code), code);
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int FileDescriptor::close() {
  const int result = ::close(fd_);
  // Cleared even when the close fails, so the destructor cannot close a number another open has
  // since received.
  fd_ = -1;
  return result;
}

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    // A write that takes nothing would be retried forever.
    if (written == 0) return std::unexpected(os_error(EIO));
    // If 3 of 10 bytes were taken, the next pass writes the other 7.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

SignalHold::SignalHold() {
  const sigset_t set = ending_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

// Restores the saved mask instead of unblocking, so a nested hold's end leaves the outer one in
// force.
SignalHold::~SignalHold() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace onsetra::posix
