#include <windows.h>

#include "fs/save_guard.h"

namespace onsetra {
namespace {

// The temporary file a save is writing, for the console control handler:
// process-wide, because the handler is called with no context of its own. It
// runs on a thread of its own; the lock makes "remove the file" and "move it
// into place" exclude each other.
struct WatchedFile {
  SRWLOCK lock = SRWLOCK_INIT;
  const wchar_t* path = nullptr;
};
WatchedFile watched_file;

BOOL WINAPI remove_watched_file(DWORD) {
  ::AcquireSRWLockExclusive(&watched_file.lock);
  if (watched_file.path != nullptr) ::DeleteFileW(watched_file.path);
  watched_file.path = nullptr;
  ::ReleaseSRWLockExclusive(&watched_file.lock);
  return FALSE;  // and on to the default handler, which ends the process
}

// Holds the control handler off for its lifetime.
class WatchedFileLock {
 public:
  WatchedFileLock() { ::AcquireSRWLockExclusive(&watched_file.lock); }
  WatchedFileLock(const WatchedFileLock&) = delete;
  WatchedFileLock& operator=(const WatchedFileLock&) = delete;
  ~WatchedFileLock() { ::ReleaseSRWLockExclusive(&watched_file.lock); }
};

}  // namespace

SaveGuard::SaveGuard() {
  if (::SetConsoleCtrlHandler(remove_watched_file, TRUE) != 0) intercepted_ = 1;
}

SaveGuard::~SaveGuard() {
  forget();
  if (intercepted_ != 0) ::SetConsoleCtrlHandler(remove_watched_file, FALSE);
}

bool SaveGuard::start_with(const TemporaryFile& file, const std::function<bool()>& create) {
  const WatchedFileLock lock;
  if (!create()) return false;
  watched_ = file;
  if (watched_file.path == nullptr) {
    watched_file.path = watched_.path;
    watching_ = true;
  }
  return true;
}

bool SaveGuard::finish_with(const std::function<bool()>& put_in_place) {
  const WatchedFileLock lock;
  if (!put_in_place()) return false;
  if (watching_) watched_file.path = nullptr;
  watching_ = false;
  return true;
}

void SaveGuard::forget() {
  finish_with([] { return true; });
}

}  // namespace onsetra
