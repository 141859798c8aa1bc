// Keeps an interrupted save from leaving a named temporary file behind, where
// the file system cannot give the save an unnamed one. While a guard lives,
// SIGINT, SIGTERM, SIGHUP and SIGQUIT (those the process leaves at their
// default action) first remove the file the guard watches and then end the
// process as they would have. A signal the process ignores or handles itself
// is left alone.
#pragma once

#include <signal.h>

#include <array>

namespace onsetra::posix {

class SaveGuard {
 public:
  SaveGuard();
  SaveGuard(const SaveGuard&) = delete;
  SaveGuard& operator=(const SaveGuard&) = delete;
  ~SaveGuard();

  // Removes `name` in the folder open as `folder` (AT_FDCWD: the working
  // folder) if a signal ends the process from now on; through the descriptor,
  // so it is found wherever the folder has been moved meanwhile. The text
  // must stay alive and unchanged until forget(). Only one file in the
  // process is watched at a time: while another save's guard watches one,
  // this does nothing.
  void watch(int folder, const char* name);
  void forget();

  // The file a signal removes, read by the handler.
  struct WatchedFile {
    int folder = -1;
    const char* name = nullptr;
  };

 private:
  static constexpr std::size_t kSignalCount = 4;
  std::array<struct sigaction, kSignalCount> previous_{};
  std::array<bool, kSignalCount> installed_{};
  WatchedFile watched_;
  bool watching_ = false;
};

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT back on this thread for its
// lifetime, so that a file is created and watched, or named and put in place,
// as one step.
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
