// Where a save goes, found as a shell redirection finds it, one symbolic link
// at a time: each link is read where it lies, so that the links of other users
// in a shared folder can be refused, and so that the link itself is never
// what gets replaced. A regular file or a missing name is then replaced
// atomically (linux_replace.cpp); a device, a FIFO or a file the process
// already has open is written where it is.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>

#include "fs/linux_replace.h"
#include "fs/posix_descriptors.h"
#include "fs/text_files.h"

namespace onsetra {
namespace {

using posix::FileDescriptor;
using posix::os_error;

// As many links as the kernel follows in one lookup before it says ELOOP.
constexpr int kMostLinksFollowed = 40;

// A path split where the system splits it: the folder and the last name in
// it. A path that ends in a slash names the folder itself (".").
struct FolderAndName {
  std::string folder;
  std::string name;
};

FolderAndName split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  FolderAndName split{std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
  if (split.folder.empty()) split.folder = "/";
  if (split.name.empty()) split.name = ".";
  return split;
}

// Opens the folder a name is looked up in, relative to `from` when the path
// is relative; O_PATH asks for no permission beyond searching it.
FileDescriptor open_folder(int from, const std::string& path) {
  return FileDescriptor(::openat(from, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// In a world-writable folder with the sticky bit, such as /tmp, anyone can
// plant a link under the name another user is about to save to. Such a link
// is followed only when the one saving or the folder's owner made it: the
// rule Linux applies when it follows a link itself and fs.protected_symlinks
// is on. The save reads links itself, where the kernel's rule never looks, so
// it applies the rule on its own, whatever the machine's setting.
bool may_follow(const struct stat& folder, const struct stat& link) {
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & kShared) != kShared) return true;
  return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool is_in_proc(int folder) {
  struct statfs info {};
  return ::fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// The link's text, read through a descriptor of the link itself so that it is
// the one whose owner was checked.
std::expected<std::string, std::string> read_link(int link) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
  if (length < 0) return std::unexpected(os_error(errno));
  if (static_cast<std::size_t>(length) == target.size()) {
    return std::unexpected(os_error(ENAMETOOLONG));
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// Descriptor N when `folder` is this process's (or this thread's) folder of
// open descriptors in /proc, `name` is N and N is open for writing.
std::optional<int> own_descriptor(int folder, const std::string& name) {
  int number = -1;
  const char* const end = name.data() + name.size();
  if (std::from_chars(name.data(), end, number).ptr != end || number < 0) return std::nullopt;
  struct stat seen {};
  if (::fstat(folder, &seen) != 0) return std::nullopt;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat info {};
    if (::stat(own, &info) != 0 || info.st_dev != seen.st_dev || info.st_ino != seen.st_ino) {
      continue;
    }
    const int flags = ::fcntl(number, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

// A device, FIFO or socket cannot be replaced without breaking whoever uses
// it, and has no atomic replace to offer: it is written as `>` would.
std::expected<void, std::string> write_in_place(FileDescriptor file, std::string_view text) {
  if (!file.is_open()) return std::unexpected(os_error(errno));
  if (auto written = posix::write_all(file.get(), text); !written) return written;
  if (file.close() != 0) return std::unexpected(os_error(errno));
  return {};
}

constexpr int kInPlaceFlags = O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC;

// A link in /proc stands for an open file, a folder or a program of some
// process; its text describes it ("pipe:[4026]", "/tmp/log (deleted)") and is
// no path to follow, so the kernel follows it. One of this process's own
// descriptors is written into as it stands, as `>&N` would: the shell that
// shares it (`{ ...; onsetra-cli -o /dev/stdout IN; ...; } >>log`) writes on
// after the text, into the same file.
std::expected<void, std::string> write_through_proc_link(int folder, const std::string& name,
                                                         std::string_view text) {
  if (const auto own = own_descriptor(folder, name)) return posix::write_all(*own, text);
  return write_in_place(FileDescriptor(::openat(folder, name.c_str(), kInPlaceFlags)), text);
}

}  // namespace

std::expected<void, std::string> write_text_file_atomic(const std::string& path,
                                                        std::string_view text) {
  if (path.empty()) return std::unexpected(os_error(ENOENT));
  auto [folder_path, name] = split(path);
  FileDescriptor folder = open_folder(AT_FDCWD, folder_path);
  if (!folder.is_open()) return std::unexpected(os_error(errno));

  for (int followed = 0;; ++followed) {
    struct stat info {};
    if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::unexpected(os_error(errno));
      // Nothing can be created in /proc: a closed descriptor's number there
      // fails as `>` fails on it.
      if (is_in_proc(folder.get())) return std::unexpected(os_error(ENOENT));
      return posix::replace_in_folder(folder.get(), name, nullptr, text);
    }
    if (S_ISREG(info.st_mode)) return posix::replace_in_folder(folder.get(), name, &info, text);
    if (S_ISDIR(info.st_mode)) return std::unexpected(os_error(EISDIR));
    if (!S_ISLNK(info.st_mode)) {
      // O_NOFOLLOW: a link put there since it was looked at is refused.
      return write_in_place(
          FileDescriptor(::openat(folder.get(), name.c_str(), kInPlaceFlags | O_NOFOLLOW)), text);
    }
    if (is_in_proc(folder.get())) return write_through_proc_link(folder.get(), name, text);
    if (followed == kMostLinksFollowed) return std::unexpected(os_error(ELOOP));

    const FileDescriptor link(
        ::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat shared {};
    if (!link.is_open() || ::fstat(link.get(), &info) != 0 || ::fstat(folder.get(), &shared) != 0) {
      return std::unexpected(os_error(errno));
    }
    // Replaced by something else since it was looked at: look again.
    if (!S_ISLNK(info.st_mode)) continue;
    if (!may_follow(shared, info)) return std::unexpected(os_error(EACCES));
    const auto target = read_link(link.get());
    if (!target) return std::unexpected(target.error());
    auto [target_folder, target_name] = split(*target);
    FileDescriptor next = open_folder(folder.get(), target_folder);
    if (!next.is_open()) return std::unexpected(os_error(errno));
    folder.reset(next.release());
    name = std::move(target_name);
  }
}

}  // namespace onsetra
