// Whole-file reading and writing for the command-line tool, the desktop
// commands and the agent server. Failures describe the system error as
// "{message} (os error {code})" (fs/os_error.h), or one of the texts below.
//
// This header is the same on every platform; each platform implements the
// functions that touch the operating system in files of its own (posix_*.cpp
// for what any POSIX system offers, linux_*.cpp for what only Linux does,
// windows_*.cpp). Bounded reading itself (read_bounded_text) is shared, and
// checks the text with the UTF-8 primitives of utf8.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace onsetra {

// The largest input the XML reader accepts, and so the highest limit a caller
// may ask for.
inline constexpr std::size_t kLargestInputLimit = std::size_t{0x7FFF'FFFF};
// The limit every reader uses unless told otherwise. A run needs about three
// times its input in memory and about 30 ms per MiB, so 256 MiB costs at most
// about 800 MiB and 8 s; inputs written for a person are a few kilobytes.
inline constexpr std::size_t kDefaultInputLimit = std::size_t{256} << 20;

// What every front end puts before a read's failure when it reports one.
inline constexpr std::string_view kReadFailurePrefix = "Unable to read Onsetra input: ";
// And before a save's, where one saves.
inline constexpr std::string_view kSaveFailurePrefix = "Unable to save Onsetra package: ";

// The texts a read can fail with besides a system error.
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kOutOfMemory = "out of memory";
// "input is larger than the limit of 256 MiB" (in bytes for limits that are
// not whole MiB).
std::string describe_input_too_large(std::size_t limit);

// Where bounded reading takes its bytes from: a file, a stream, or a test's
// stand-in.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The size the source declares before it is read (a regular file's size),
  // if it has one. Only a hint: the bytes actually read decide.
  virtual std::optional<std::uint64_t> declared_size() = 0;
  // Reads at most `buffer.size()` bytes into `buffer`; 0 means the end.
  // Interrupted calls are retried inside. The error is the description.
  virtual std::expected<std::size_t, std::string> read_some(std::span<char> buffer) = 0;
};

// Reads `source` to its end as UTF-8 text of at most `limit` bytes. A source
// that declares a larger size is refused before anything is read; one that
// delivers more than `limit` bytes is refused once it has, having read at most
// `limit` + 1 bytes and held at most about `limit` + 32 MiB. Bytes that are not
// UTF-8 are refused as soon as they arrive. Never throws: running out of memory
// is the failure kOutOfMemory.
std::expected<std::string, std::string> read_bounded_text(ByteSource& source, std::size_t limit);

// Reads the whole file through read_bounded_text. The text is returned exactly
// as stored: no byte-order mark removal, no line-end change.
std::expected<std::string, std::string> read_text_file(const std::string& path,
                                                       std::size_t limit = kDefaultInputLimit);

// The text a read fails with when the path names something other than a
// regular file or a folder: a FIFO, a socket, a device, a terminal.
inline constexpr std::string_view kNotRegularFile =
    "not a regular file (FIFOs, sockets, devices and terminals are not read)";

// Reads a regular file as read_text_file does, and nothing else: whatever the
// path names is looked at before it is opened and again once it is open
// (without waiting for a writer or becoming the controlling terminal), so a
// FIFO, a device or a terminal is refused at once instead of read. A folder is
// refused with the system's own text. On Windows device and UNC paths
// (`\\.\`, `\\?\`, `\\server\share`) are refused before anything is opened.
std::expected<std::string, std::string> read_regular_text_file(
    const std::string& path, std::size_t limit = kDefaultInputLimit);

// Why read_opened_regular_file did not read: the system's or the reader's
// text, or the check's own refusal.
struct CheckedReadFailure {
  std::string message;
  bool refused_by_check = false;
};

// Asked about the real path of a file once it is open: the refusal, or
// nothing to have it read.
using OpenedFileCheck = std::function<std::optional<std::string>(const std::string& real_path)>;

// Reads a regular file as read_regular_text_file does, deciding on the file
// that was opened rather than on its name: once the file is open, `check` is
// asked about the real path the system gives the open file (UTF-8, every link
// and `..` resolved by the system as it opened it), and only when it refuses
// nothing is that same open file read. Whatever is renamed or swapped in
// between, the file checked is the file read. A component that does not exist
// is the system's "no such file", whatever follows it.
std::expected<std::string, CheckedReadFailure> read_opened_regular_file(
    const std::string& path, std::size_t limit, const OpenedFileCheck& check);

// What each platform's read_opened_regular_file does once the file is open:
// `real_path` is the system's name for the open file (or why it gave none),
// `source` reads that same file, and only after `check` lets it.
std::expected<std::string, CheckedReadFailure> read_checked_source(
    ByteSource& source, std::expected<std::string, std::string> real_path, std::size_t limit,
    const OpenedFileCheck& check);

// Reads the process's standard input the same way.
std::expected<std::string, std::string> read_standard_input(std::size_t limit = kDefaultInputLimit);

// Writes `text` to `path`, where a shell redirection (`>`) would write it.
// - A missing path or a regular file is replaced atomically: the bytes go to a
//   new file in the same folder, are flushed to disk and then take the name.
//   On failure `path` is left exactly as it was and no temporary file remains,
//   also when a signal ends the process during the save (any signal where the
//   new file can be unnamed until then, O_TMPFILE on Linux; elsewhere SIGINT,
//   SIGTERM and SIGHUP, and SIGQUIT on POSIX systems). A text over the
//   process's file-size limit is an error. A replaced file keeps its
//   permission bits, and its owner and group where the process may set them.
// - A symbolic link is written through to its target, which is created when
//   missing; the link itself is never replaced. On POSIX systems a link in a
//   world-writable folder with the sticky bit is followed only when the
//   process's user or the folder's owner owns it, else the save fails with
//   EACCES.
// - Any other existing file that is not a folder (a device, a FIFO, a socket)
//   is opened and written in place, as a shell redirection would; a path
//   through /proc/self/fd naming one of the process's own descriptors open
//   for writing is written into that descriptor as it stands.
// - A folder is an error.
std::expected<void, std::string> write_text_file_atomic(const std::string& path,
                                                        std::string_view text);

// What write_new_text_file did.
enum class NewFile { Written, AlreadyThere };

// Writes `text` to `path` only if nothing has that name yet: a file, a folder
// or a symbolic link, dangling or not, is left as it is and the answer is
// AlreadyThere. The check and the creation are one step, so nothing that
// appears meanwhile is replaced. A write that fails removes the new file.
std::expected<NewFile, std::string> write_new_text_file(const std::string& path,
                                                        std::string_view text);

}  // namespace onsetra
