#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "fs/posix_descriptors.h"
#include "fs/save_guard.h"

namespace onsetra {
namespace {

using posix::kEndingSignals;

// A signal handler can reach nothing but process-wide state, so the file to
// remove is named here: set and cleared by the guard, read by the handler.
std::atomic<const TemporaryFile*> watched_file{nullptr};
static_assert(std::atomic<const TemporaryFile*>::is_always_lock_free);
static_assert(kEndingSignals.size() <= sizeof(unsigned) * 8);

extern "C" void remove_watched_file_and_reraise(int signal) {
  if (const TemporaryFile* file = watched_file.load()) ::unlinkat(file->folder, file->name, 0);
  // SA_RESETHAND has put the default action back; the signal is blocked until
  // this handler returns and then ends the process with its usual status.
  ::raise(signal);
}

}  // namespace

SaveGuard::SaveGuard() {
  struct sigaction action {};
  action.sa_handler = remove_watched_file_and_reraise;
  action.sa_mask = posix::ending_signals();
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(kEndingSignals[i], nullptr, &current) != 0) continue;
    const bool is_default = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (is_default && ::sigaction(kEndingSignals[i], &action, nullptr) == 0) {
      intercepted_ |= 1U << i;
    }
  }
}

SaveGuard::~SaveGuard() {
  forget();
  // Only a default action was ever replaced, so the default goes back.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if ((intercepted_ & (1U << i)) != 0) ::sigaction(kEndingSignals[i], &default_action, nullptr);
  }
}

bool SaveGuard::start_with(const TemporaryFile& file, const std::function<bool()>& create) {
  const posix::SignalHold hold;
  if (!create()) return false;
  watched_ = file;
  const TemporaryFile* none = nullptr;
  watching_ = watched_file.compare_exchange_strong(none, &watched_);
  return true;
}

bool SaveGuard::finish_with(const std::function<bool()>& put_in_place) {
  const posix::SignalHold hold;
  if (!put_in_place()) return false;
  forget();
  return true;
}

void SaveGuard::forget() {
  if (watching_) watched_file.store(nullptr);
  watching_ = false;
}

}  // namespace onsetra
