// The file side of reading and writing on Windows: handles as byte sources,
// the atomic replace of files (its temporary file watched by a SaveGuard) and
// writing in place to devices and pipes. Paths are UTF-8 in and UTF-16 to the
// system, so any file name works; errors carry the system's own message and
// the Windows error number in the form of fs/os_error.h.
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <windows.h>

#include <algorithm>
#include <random>
#include <utility>

#include "fs/os_error.h"
#include "fs/save_guard.h"
#include "fs/text_files.h"
#include "fs/text_storage.h"
#include "fs/windows_text.h"

namespace onsetra {

std::string utf8_from_wide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
  return text;
}

Utf8Arguments::Utf8Arguments(int argc, wchar_t** argv) {
  texts_.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) texts_.push_back(utf8_from_wide(argv[i]));
  pointers_.reserve(texts_.size() + 1);
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

namespace {

// ReadFile and WriteFile take 32-bit counts; larger transfers go in pieces.
constexpr DWORD kLargestTransfer = DWORD{1} << 30;

// The system's message for `code`, without the line break it ends with.
std::string os_error(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view message(buffer, buffer == nullptr ? 0 : length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.remove_suffix(1);
  }
  std::string text = message.empty() ? std::string("Unknown error") : utf8_from_wide(message);
  ::LocalFree(buffer);
  return describe_os_error(text, code);
}

std::expected<std::wstring, std::string> to_wide(const std::string& path) {
  if (path.empty()) return std::unexpected(os_error(ERROR_PATH_NOT_FOUND));
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
  if (length == 0) return std::unexpected(os_error(::GetLastError()));
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), length);
  return wide;
}

// Closes a handle on every path out of a function.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Hands the handle over, to be closed by its new owner.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes now so that a failure to close (a late write error) is seen.
  bool close() {
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

class HandleSource final : public ByteSource {
 public:
  explicit HandleSource(HANDLE handle) : handle_(handle) {}

  std::optional<std::uint64_t> declared_size() override {
    LARGE_INTEGER size{};
    if (::GetFileType(handle_) != FILE_TYPE_DISK || !::GetFileSizeEx(handle_, &size)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::expected<std::size_t, std::string> read_some(std::span<char> buffer) override {
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kLargestTransfer));
    DWORD got = 0;
    if (::ReadFile(handle_, buffer.data(), wanted, &got, nullptr)) return got;
    const DWORD error = ::GetLastError();
    // A pipe whose writer has gone, as at the end of a piped standard input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(os_error(error));
  }

 private:
  HANDLE handle_;
};

std::expected<void, std::string> write_all(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(text.size(), kLargestTransfer));
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), wanted, &written, nullptr)) {
      return std::unexpected(os_error(::GetLastError()));
    }
    // A write that takes nothing would be retried forever.
    if (written == 0) return std::unexpected(os_error(ERROR_WRITE_FAULT));
    text.remove_prefix(written);
  }
  return {};
}

// The folder part of `path`, with its separator, or nothing for a bare name:
// "C:\a\b.xml" -> "C:\a\", "b.xml" -> "", "C:b.xml" -> "C:".
std::wstring folder_prefix_of(const std::wstring& path) {
  const std::size_t end = path.find_last_of(L"\\/:");
  return end == std::wstring::npos ? std::wstring() : path.substr(0, end + 1);
}

// A device (NUL, CON, a serial port) or a pipe cannot be replaced and has no
// atomic replace to offer: it is written as `>` would.
std::expected<void, std::string> write_in_place(const std::wstring& path, std::string_view text) {
  FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(os_error(::GetLastError()));
  if (auto written = write_all(file.get(), text); !written) return written;
  if (!file.close()) return std::unexpected(os_error(::GetLastError()));
  return {};
}

std::expected<void, std::string> replace_atomically(const std::wstring& path,
                                                    std::string_view text) {
  const std::wstring folder = folder_prefix_of(path);
  SaveGuard guard;

  // A fresh name beside the destination, so the final move stays within one
  // volume. CREATE_NEW makes a clash with any other file fail instead of
  // writing into it; FILE_SHARE_DELETE lets the control handler remove the
  // file while it is still open here.
  std::random_device entropy;
  std::wstring temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 16 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder + fmt::format(L".onsetra-{:08x}.tmp", entropy());
    guard.start_with({temporary.c_str()}, [&] {
      created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      error = ::GetLastError();
      return created != INVALID_HANDLE_VALUE;
    });
    if (created == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) {
      return std::unexpected(os_error(error));
    }
  }
  if (created == INVALID_HANDLE_VALUE) return std::unexpected(os_error(ERROR_FILE_EXISTS));
  FileHandle file(created);

  auto fail = [&](DWORD code) {
    if (file.valid()) file.close();
    ::DeleteFileW(temporary.c_str());
    return std::unexpected(os_error(code));
  };
  if (auto written = write_all(file.get(), text); !written) {
    file.close();
    ::DeleteFileW(temporary.c_str());
    return written;
  }
  if (!::FlushFileBuffers(file.get())) return fail(::GetLastError());
  if (!file.close()) return fail(::GetLastError());
  // One step, and on disk before the call returns.
  const bool moved = guard.finish_with([&] {
    if (::MoveFileExW(temporary.c_str(), path.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    error = ::GetLastError();
    return false;
  });
  if (!moved) return fail(error);
  return {};
}

}  // namespace

// Windows backs memory with large pages only for a process that holds the
// privilege to lock them, which a tool run by its user does not.
void advise_text_storage(std::span<char>) noexcept {}

std::expected<std::string, std::string> read_text_file(const std::string& path, std::size_t limit) {
  const auto wide = to_wide(path);
  if (!wide) return std::unexpected(wide.error());
  FileHandle file(::CreateFileW(wide->c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(os_error(::GetLastError()));
  HandleSource source(file.get());
  return read_bounded_text(source, limit);
}

namespace {

// The handle of the regular file at `path`, open for reading, or why there is
// none. Device paths (\\.\, \\?\) and shares (\\server\share) reach pipes,
// consoles, raw volumes and other machines; neither is a local file.
std::expected<HANDLE, std::string> open_regular_file(const std::string& path) {
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return std::unexpected(std::string(kNotRegularFile));
  }
  const auto wide = to_wide(path);
  if (!wide) return std::unexpected(wide.error());
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(os_error(ERROR_ACCESS_DENIED));
  }
  FileHandle file(::CreateFileW(wide->c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(os_error(::GetLastError()));
  // A reserved name such as NUL or CON opens a device, not a file.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    return std::unexpected(std::string(kNotRegularFile));
  }
  return file.release();
}

// The path the system gives the open file: its final path, every link and
// junction resolved, as a drive path (C:\a\b.xml) or a share path
// (\\server\share\b.xml), without the long-path prefix the system adds.
std::expected<std::string, std::string> real_path_of(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::unexpected(os_error(::GetLastError()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.assign(length, L'\0');  // the length then counts the terminating NUL
  }
  constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
  if (path.starts_with(kUncPrefix)) {
    path.replace(0, kUncPrefix.size(), L"\\\\");
  } else if (path.starts_with(kLongPrefix)) {
    path.erase(0, kLongPrefix.size());
  }
  return utf8_from_wide(path);
}

}  // namespace

std::expected<std::string, std::string> read_regular_text_file(const std::string& path,
                                                               std::size_t limit) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const FileHandle file(*opened);
  HandleSource source(file.get());
  return read_bounded_text(source, limit);
}

std::expected<std::string, CheckedReadFailure> read_opened_regular_file(
    const std::string& path, std::size_t limit, const OpenedFileCheck& check) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(CheckedReadFailure{std::move(opened.error())});
  const FileHandle file(*opened);
  HandleSource source(file.get());
  return read_checked_source(source, real_path_of(file.get()), limit, check);
}

std::expected<std::string, std::string> read_standard_input(std::size_t limit) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) {
    return std::unexpected(os_error(ERROR_INVALID_HANDLE));
  }
  HandleSource source(input);
  return read_bounded_text(source, limit);
}

std::expected<void, std::string> write_text_file_atomic(const std::string& requested_path,
                                                        std::string_view text) {
  const auto path = to_wide(requested_path);
  if (!path) return std::unexpected(path.error());
  const DWORD attributes = ::GetFileAttributesW(path->c_str());
  // Opening a folder for writing is refused with "access denied" on Windows.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(os_error(ERROR_ACCESS_DENIED));
  }
  FileHandle existing(::CreateFileW(path->c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (existing.valid() && ::GetFileType(existing.get()) != FILE_TYPE_DISK) {
    existing.close();
    return write_in_place(*path, text);
  }
  if (existing.valid()) existing.close();
  return replace_atomically(*path, text);
}

std::expected<NewFile, std::string> write_new_text_file(const std::string& requested_path,
                                                        std::string_view text) {
  const auto path = to_wide(requested_path);
  if (!path) return std::unexpected(path.error());
  FileHandle file(::CreateFileW(path->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return NewFile::AlreadyThere;
    return std::unexpected(os_error(error));
  }
  auto written = write_all(file.get(), text);
  if (written && !file.close()) written = std::unexpected(os_error(::GetLastError()));
  if (!written) {
    if (file.valid()) file.close();
    ::DeleteFileW(path->c_str());
    return std::unexpected(written.error());
  }
  return NewFile::Written;
}

}  // namespace onsetra
