// Keeps an interrupted save from leaving its temporary file behind. While a
// guard lives, SIGINT, SIGTERM and SIGHUP (those the process leaves at their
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

  // Removes `path` if a signal ends the process from now on. The text must
  // stay alive and unchanged until forget(). Only one path in the process is
  // watched at a time: while another save's guard watches one, this does
  // nothing.
  void watch(const char* path);
  void forget();

 private:
  std::array<struct sigaction, 3> previous_{};
  std::array<bool, 3> installed_{};
  bool watching_ = false;
};

// Holds SIGINT, SIGTERM and SIGHUP back on this thread for its lifetime, so
// that a file is created and watched, or renamed and forgotten, as one step.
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
