#include "fs/posix_save_guard.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace onsetra::posix {
namespace {

// SIGQUIT too: it ends the process like the others, with a core file besides.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal handler can reach nothing but process-wide state, so the file to
// remove is named here: set and cleared by the guard, read by the handler.
std::atomic<const SaveGuard::WatchedFile*> watched_file{nullptr};
static_assert(std::atomic<const SaveGuard::WatchedFile*>::is_always_lock_free);

extern "C" void remove_watched_file_and_reraise(int signal) {
  if (const SaveGuard::WatchedFile* file = watched_file.load()) {
    ::unlinkat(file->folder, file->name, 0);
  }
  // SA_RESETHAND has put the default action back; the signal is blocked until
  // this handler returns and then ends the process with its usual status.
  ::raise(signal);
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

SaveGuard::SaveGuard() {
  static_assert(kEndingSignals.size() == kSignalCount);
  struct sigaction action {};
  action.sa_handler = remove_watched_file_and_reraise;
  action.sa_mask = ending_signals();
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(kEndingSignals[i], nullptr, &current) != 0) continue;
    const bool is_default = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (!is_default) continue;
    installed_[i] = ::sigaction(kEndingSignals[i], &action, &previous_[i]) == 0;
  }
}

SaveGuard::~SaveGuard() {
  forget();
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (installed_[i]) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
}

void SaveGuard::watch(int folder, const char* name) {
  watched_ = {folder, name};
  const WatchedFile* none = nullptr;
  watching_ = watched_file.compare_exchange_strong(none, &watched_);
}

void SaveGuard::forget() {
  if (watching_) watched_file.store(nullptr);
  watching_ = false;
}

SignalHold::SignalHold() {
  const sigset_t set = ending_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalHold::~SignalHold() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace onsetra::posix
