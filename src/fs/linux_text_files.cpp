// The reading side of files on POSIX systems: descriptors as byte sources,
// regular files told from FIFOs, devices and terminals before they are read,
// and the process's standard input. Saving is in linux_save.cpp.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "fs/posix_descriptors.h"
#include "fs/text_files.h"
#include "fs/text_storage.h"

namespace onsetra {
namespace {

using posix::FileDescriptor;
using posix::os_error;

class DescriptorSource final : public ByteSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}

  std::optional<std::uint64_t> declared_size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
  }

  std::expected<std::size_t, std::string> read_some(std::span<char> buffer) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::unexpected(os_error(errno));
    }
  }

 private:
  int fd_;
};

}  // namespace

// Below a few huge pages the faults saved are not worth a system call.
void advise_text_storage(std::span<char> storage) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kSmallestAdvised = std::size_t{4} << 20;
  if (storage.size() < kSmallestAdvised) return;
  // From the start of the page the storage begins in: the hint is about a
  // range of pages, and what shares that first page loses nothing by it.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(storage.data()) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(storage.data() + storage.size());
  // Only a hint: where the system refuses it, the storage fills as usual.
  // The page's address is computed as a number: no pointer of the program
  // points there.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)storage;
#endif
}

std::expected<std::string, std::string> read_text_file(const std::string& path, std::size_t limit) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(os_error(errno));
  DescriptorSource source(file.get());
  return read_bounded_text(source, limit);
}

namespace {

// Why `info` is not something read_regular_text_file reads, or nothing.
std::optional<std::string> refuse_unless_regular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  return std::string(kNotRegularFile);
}

// The descriptor of the regular file at `path`, open for reading, or why
// there is none. Looked at first, so that a device is never even opened;
// looked at again through the descriptor, since the path may name something
// else by then.
std::expected<int, std::string> open_regular_file(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(os_error(errno));
  if (auto refusal = refuse_unless_regular(info)) return std::unexpected(std::move(*refusal));
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(os_error(errno));
  if (::fstat(file.get(), &info) != 0) return std::unexpected(os_error(errno));
  if (auto refusal = refuse_unless_regular(info)) return std::unexpected(std::move(*refusal));
  return file.release();
}

// The path the system gives the open file `fd`, as its own table of the
// process's descriptors shows it.
std::expected<std::string, std::string> real_path_of(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length < 0) return std::unexpected(os_error(errno));
  // A full buffer may hold only the start of the path.
  if (static_cast<std::size_t>(length) >= target.size()) {
    return std::unexpected(os_error(ENAMETOOLONG));
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

}  // namespace

std::expected<std::string, std::string> read_regular_text_file(const std::string& path,
                                                               std::size_t limit) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const FileDescriptor file(*opened);
  DescriptorSource source(file.get());
  return read_bounded_text(source, limit);
}

std::expected<std::string, CheckedReadFailure> read_opened_regular_file(
    const std::string& path, std::size_t limit, const OpenedFileCheck& check) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(CheckedReadFailure{std::move(opened.error())});
  const FileDescriptor file(*opened);
  DescriptorSource source(file.get());
  return read_checked_source(source, real_path_of(file.get()), limit, check);
}

std::expected<std::string, std::string> read_standard_input(std::size_t limit) {
  DescriptorSource source(STDIN_FILENO);
  return read_bounded_text(source, limit);
}

}  // namespace onsetra
