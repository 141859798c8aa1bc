// The new file is unnamed (O_TMPFILE) where the file system allows it: until
// it is linked into the folder just before the rename there is nothing to
// leave behind, whatever signal ends the process, SIGKILL included. Elsewhere
// it is a named temporary that a SaveGuard removes when an ending signal
// arrives. Everything is done relative to the folder's descriptor, so a folder
// renamed meanwhile still gets the file, and no name longer than the
// destination's own is ever handed to the system.
#include "fs/linux_replace.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "fs/posix_descriptors.h"
#include "fs/save_guard.h"

namespace onsetra::posix {
namespace {

// Fresh names are drawn this often before the folder counts as too crowded.
constexpr int kNameAttempts = 16;

std::string temporary_name(std::random_device& entropy) {
  return fmt::format(".onsetra-{:08x}.tmp", entropy());
}

// The new file is written from its start, so it ends exactly as large as the
// text: a text over the file-size limit (ulimit -f) is refused before a byte
// is written, as EFBIG, instead of the write raising SIGXFSZ and the process
// dying without a word.
std::expected<void, std::string> fits_file_size_limit(std::string_view text) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  if (text.size() > limit.rlim_cur) return std::unexpected(os_error(EFBIG));
  return {};
}

// The replacement takes over the replaced file's owner and group. Only root
// may give a file away; anyone may hand it to a group they belong to, so the
// group is kept alone where the owner cannot be. Where neither is allowed the
// new file stays the writer's.
void keep_owner(int fd, const struct stat& replaced) {
  if (replaced.st_uid == ::geteuid() && replaced.st_gid == ::getegid()) return;
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) == 0) return;
  [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
}

// Everything but the name: the bytes, the replaced file's owner and mode, and
// the flush to disk.
std::expected<void, std::string> fill(int fd, const struct stat* replaced, std::string_view text) {
  if (auto written = write_all(fd, text); !written) return written;
  if (replaced != nullptr) {
    keep_owner(fd, *replaced);
    // After the owner: changing it clears the set-user-ID and set-group-ID bits.
    if (::fchmod(fd, replaced->st_mode & 07777) != 0) return std::unexpected(os_error(errno));
  }
  if (::fsync(fd) != 0) return std::unexpected(os_error(errno));
  return {};
}

// Gives the unnamed file `fd` the name `name` in `folder`; 0 or the error
// number. Through /proc, which any user may do; AT_EMPTY_PATH, where /proc is
// missing, needs a privilege.
int link_unnamed(int fd, int folder, const std::string& name) {
  const std::string self = fmt::format("/proc/self/fd/{}", fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

std::expected<void, std::string> replace_unnamed(int fd, int folder, const std::string& name,
                                                 const struct stat* replaced,
                                                 std::string_view text) {
  FileDescriptor file(fd);
  if (auto filled = fill(file.get(), replaced, text); !filled) return filled;
  // The name and the rename as one step for every signal that can wait.
  const SignalHold hold;
  // A missing destination simply gets the file's first name.
  if (replaced == nullptr) {
    const int linked = link_unnamed(file.get(), folder, name);
    if (linked == 0) return {};
    if (linked != EEXIST) return std::unexpected(os_error(linked));
  }
  std::random_device entropy;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = temporary_name(entropy);
    const int linked = link_unnamed(file.get(), folder, temporary);
    if (linked == EEXIST) continue;
    if (linked != 0) return std::unexpected(os_error(linked));
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      const int code = errno;
      ::unlinkat(folder, temporary.c_str(), 0);
      return std::unexpected(os_error(code));
    }
    return {};
  }
  return std::unexpected(os_error(EEXIST));
}

std::expected<void, std::string> replace_named(int folder, const std::string& name,
                                               const struct stat* replaced, std::string_view text) {
  SaveGuard guard;
  // O_EXCL makes a clash with any other file fail instead of writing into it;
  // 0666 lets the umask decide the bits of a new file. The guard creates and
  // watches the file as one step, so no signal finds it unwatched, and none
  // removes a clashing file that is not ours.
  std::random_device entropy;
  std::string temporary;
  FileDescriptor file(-1);
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts && !file.is_open(); ++attempt) {
    temporary = temporary_name(entropy);
    guard.start_with({folder, temporary.c_str()}, [&] {
      file.reset(
          ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      error = errno;
      return file.is_open();
    });
    if (!file.is_open() && error != EEXIST) return std::unexpected(os_error(error));
  }
  if (!file.is_open()) return std::unexpected(os_error(EEXIST));

  auto filled = fill(file.get(), replaced, text);
  if (filled && file.close() != 0) filled = std::unexpected(os_error(errno));
  if (filled) {
    const bool moved = guard.finish_with([&] {
      if (::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return true;
      error = errno;
      return false;
    });
    if (moved) return {};
    filled = std::unexpected(os_error(error));
  }
  ::unlinkat(folder, temporary.c_str(), 0);
  return filled;
}

}  // namespace

std::expected<void, std::string> replace_in_folder(int folder, const std::string& name,
                                                   const struct stat* replaced,
                                                   std::string_view text, NewFile new_file) {
  if (auto fits = fits_file_size_limit(text); !fits) return fits;
  // 0666: the umask decides the bits of a new file.
  const int unnamed = new_file == NewFile::Named
                          ? -1
                          : ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // A file system without O_TMPFILE says EOPNOTSUPP; a kernel without it
  // takes the flag for O_DIRECTORY and says EISDIR.
  std::expected<void, std::string> done;
  if (unnamed >= 0) {
    done = replace_unnamed(unnamed, folder, name, replaced, text);
  } else if (new_file == NewFile::Named || errno == EOPNOTSUPP || errno == EISDIR) {
    done = replace_named(folder, name, replaced, text);
  } else {
    done = std::unexpected(os_error(errno));
  }
  if (!done) return done;

  // Make the new name itself durable; a failure here no longer affects the
  // data.
  FileDescriptor durable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (durable.is_open()) ::fsync(durable.get());
  return {};
}

}  // namespace onsetra::posix
