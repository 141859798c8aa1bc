#include "fs/posix_save_guard.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace onsetra::posix {
namespace {

constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but process-wide state, so the path to
// remove lives here: set and cleared by the guard, read by the handler.
std::atomic<const char*> watched_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void remove_watched_path_and_reraise(int signal) {
  if (const char* path = watched_path.load()) ::unlink(path);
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
  struct sigaction action {};
  action.sa_handler = remove_watched_path_and_reraise;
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

void SaveGuard::watch(const char* path) {
  const char* none = nullptr;
  watching_ = watched_path.compare_exchange_strong(none, path);
}

void SaveGuard::forget() {
  if (watching_) watched_path.store(nullptr);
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
