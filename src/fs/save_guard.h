// Keeps an interrupted save from leaving a named temporary file behind, where
// the save cannot make an unnamed one. While a guard lives, the endings a
// process may intercept first remove the file the guard watches and then end
// the process as they would have: on POSIX systems SIGINT, SIGTERM, SIGHUP and
// SIGQUIT, those the process leaves at their default action (one it ignores
// or handles itself is left alone); on Windows Ctrl-C, Ctrl-Break and closing
// the console. Only one file in the process is watched at a time: while
// another save's guard watches one, a guard watches nothing.
//
// This header is the same on every platform; posix_save_guard.cpp and
// windows_save_guard.cpp implement it.
#pragma once

#include <functional>

namespace onsetra {

// The temporary file as the platform names it: on POSIX systems a name in the
// folder open as `folder` (AT_FDCWD: the working folder), removed through the
// descriptor so that it is found wherever the folder has been moved
// meanwhile; on Windows its full path. The text must stay alive and unchanged
// while the file is watched.
struct TemporaryFile {
#ifdef _WIN32
  const wchar_t* path = nullptr;
#else
  int folder = -1;
  const char* name = nullptr;
#endif
};

class SaveGuard {
 public:
  SaveGuard();
  SaveGuard(const SaveGuard&) = delete;
  SaveGuard& operator=(const SaveGuard&) = delete;
  ~SaveGuard();

  // Runs `create`, which makes `file` and says whether it did, with the
  // endings held off, and watches the file if it was made: no file the save
  // made is ever unwatched, and no ending removes a file of that name that
  // was there before.
  bool start_with(const TemporaryFile& file, const std::function<bool()>& create);
  // Runs `put_in_place`, which moves the file to its destination and says
  // whether it did, with the endings held off, and forgets the file if it
  // moved, so that no ending removes it meanwhile or after.
  bool finish_with(const std::function<bool()>& put_in_place);
  void forget();

 private:
  unsigned intercepted_ = 0;  // a bit per ending whose handler this guard set
  TemporaryFile watched_;
  bool watching_ = false;
};

}  // namespace onsetra
