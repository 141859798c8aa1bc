// The Win32 file layer, run under Wine: UTF-16 names, the atomic save and its
// failures, and the system's errors as "{message} (os error {code})".
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fs/text_files.h"
#include "support/file_text.h"
#include "support/test_folder.h"

namespace onsetra {
namespace {

namespace fs = std::filesystem;

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Every name in `folder`, so a test sees any temporary left behind.
std::vector<std::wstring> names_in(const fs::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().wstring());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool ends_with_os_error(const std::string& message, DWORD code) {
  const std::string suffix = " (os error " + std::to_string(code) + ")";
  return message.size() > suffix.size() && message.ends_with(suffix) &&
         message.find_first_of("\r\n") == std::string::npos;
}

using testing::write_file;

class WindowsTextFiles : public ::testing::Test {
 protected:
  const testing::TestFolder test_folder_{"onsetra-fs-test"};
  const fs::path& folder_ = test_folder_.path();
};

TEST_F(WindowsTextFiles, SavesAndReadsUnderAUtf16Name) {
  const fs::path file = folder_ / L"\u5165\u529b.xml";  // 入力.xml
  const std::string text = "<a>\r\n\x1A caf\xC3\xA9</a>\n";
  ASSERT_TRUE(write_text_file_atomic(utf8_of(file), text));
  EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"\u5165\u529b.xml"});
  EXPECT_EQ(testing::read_file(file), text);
  const auto read = read_text_file(utf8_of(file));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, text);
}

TEST_F(WindowsTextFiles, ReplacesAnExistingFileAndLeavesNoTemporary) {
  const fs::path file = folder_ / "package.xml";
  write_file(file, std::string(100000, 'o'));
  ASSERT_TRUE(write_text_file_atomic(utf8_of(file), "new"));
  EXPECT_EQ(testing::read_file(file), "new");
  EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"package.xml"});
}

TEST_F(WindowsTextFiles, SavesInTheCurrentFolderUnderABareName) {
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  const auto saved = write_text_file_atomic("bare.xml", "text");
  fs::current_path(before);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(testing::read_file(folder_ / "bare.xml"), "text");
}

// A destination another program holds open without sharing cannot be
// replaced: the save fails, the old file keeps its bytes and the temporary is
// gone.
TEST_F(WindowsTextFiles, FailedSaveKeepsTheOldFileAndNoTemporary) {
  const fs::path file = folder_ / "kept.xml";
  write_file(file, "old");
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto saved = write_text_file_atomic(utf8_of(file), "new");
  ::CloseHandle(held);
  ASSERT_FALSE(saved);
  // Windows answers "access denied" here; a sharing violation would do as well.
  EXPECT_TRUE(ends_with_os_error(saved.error(), ERROR_ACCESS_DENIED) ||
              ends_with_os_error(saved.error(), ERROR_SHARING_VIOLATION))
      << saved.error();
  EXPECT_EQ(testing::read_file(file), "old");
  EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"kept.xml"});
}

TEST_F(WindowsTextFiles, SaveOverAFolderFailsAndLeavesNoTemporary) {
  fs::create_directory(folder_ / "folder.xml");
  const auto saved = write_text_file_atomic(utf8_of(folder_ / "folder.xml"), "new");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(ends_with_os_error(saved.error(), ERROR_ACCESS_DENIED)) << saved.error();
  EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"folder.xml"});
}

// A device has no atomic replace: the text is written into it, and no
// temporary appears in the current folder.
TEST_F(WindowsTextFiles, WritesIntoADeviceInPlace) {
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  const auto saved = write_text_file_atomic("NUL", "text");
  fs::current_path(before);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{});
}

TEST_F(WindowsTextFiles, ReportsTheSystemErrorWithItsNumber) {
  fs::create_directory(folder_ / "folder");
  struct Case {
    std::string path;
    DWORD code;
  };
  const Case cases[] = {
      {utf8_of(folder_ / "missing.xml"), ERROR_FILE_NOT_FOUND},
      {utf8_of(folder_ / "no-such-folder" / "input.xml"), ERROR_PATH_NOT_FOUND},
      {utf8_of(folder_ / "folder"), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    const auto read = read_text_file(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_TRUE(ends_with_os_error(read.error(), c.code)) << c.path << ": " << read.error();
  }
  const auto saved = write_text_file_atomic(utf8_of(folder_ / "no-such-folder" / "out.xml"), "x");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(ends_with_os_error(saved.error(), ERROR_PATH_NOT_FOUND)) << saved.error();
  EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"folder"});
}

// Device and UNC paths reach pipes, consoles, raw volumes and other
// machines, and a reserved name opens a device: none is a local file.
TEST_F(WindowsTextFiles, ReadsRegularFilesOnly) {
  write_file(folder_ / L"\u5165\u529b.xml", "<a/>");
  const std::string not_regular(kNotRegularFile);
  const struct {
    std::string path;
    std::string expected;  // the text, or the start of the refusal
    bool read;
  } cases[] = {
      {utf8_of(folder_ / L"\u5165\u529b.xml"), "<a/>", true},
      {"\\\\.\\NUL", not_regular, false},
      {"\\\\?\\" + utf8_of(folder_ / L"\u5165\u529b.xml"), not_regular, false},
      {"\\\\server\\share\\in.xml", not_regular, false},
      {"//server/share/in.xml", not_regular, false},
      {"\\\\.\\pipe\\onsetra", not_regular, false},
      {"NUL", not_regular, false},
  };
  for (const auto& c : cases) {
    const auto read = read_regular_text_file(c.path);
    ASSERT_EQ(read.has_value(), c.read) << c.path;
    EXPECT_TRUE((c.read ? *read : read.error()).starts_with(c.expected))
        << c.path << ": " << (c.read ? *read : read.error());
  }
  const auto folder = read_regular_text_file(utf8_of(folder_));
  ASSERT_FALSE(folder.has_value());
  EXPECT_TRUE(ends_with_os_error(folder.error(), ERROR_ACCESS_DENIED)) << folder.error();
}

TEST_F(WindowsTextFiles, RefusesTextThatIsNotUtf8) {
  write_file(folder_ / "latin1.xml", "caf\xE9");
  const auto read = read_text_file(utf8_of(folder_ / "latin1.xml"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), kNotUtf8);
}

// Runs read_standard_input with `handle` as the process's standard input.
std::expected<std::string, std::string> read_standard_input_from(HANDLE handle, std::size_t limit) {
  const HANDLE previous = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, handle);
  auto read = read_standard_input(limit);
  ::SetStdHandle(STD_INPUT_HANDLE, previous);
  return read;
}

// Writes `text` into a new pipe from a thread of its own and reads the pipe as
// standard input; the writer's end closing is the end of the text.
std::expected<std::string, std::string> read_through_pipe(const std::string& text,
                                                          std::size_t limit) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, nullptr, 0)) return std::unexpected("no pipe");
  std::thread writer([&] {
    DWORD written = 0;
    // Fails once the reader has stopped and closed its end; that is the point.
    ::WriteFile(write_end, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(write_end);
  });
  auto read = read_standard_input_from(read_end, limit);
  ::CloseHandle(read_end);
  writer.join();
  return read;
}

TEST_F(WindowsTextFiles, ReadsAPipeToItsEnd) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line \x1A\r\n";
  const auto read = read_through_pipe(text, kDefaultInputLimit);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, text);
}

// Bounded reading through handles: a file by its size, before anything is
// read; a pipe once it has passed the limit.
TEST_F(WindowsTextFiles, RefusesInputOverTheLimit) {
  const std::size_t limit = 100000;
  write_file(folder_ / "at-limit.xml", std::string(limit, 'a'));
  write_file(folder_ / "over-limit.xml", std::string(limit + 1, 'a'));
  const auto at_limit = read_text_file(utf8_of(folder_ / "at-limit.xml"), limit);
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->size(), limit);
  const auto over_limit = read_text_file(utf8_of(folder_ / "over-limit.xml"), limit);
  ASSERT_FALSE(over_limit);
  EXPECT_EQ(over_limit.error(), describe_input_too_large(limit));

  const auto piped = read_through_pipe(std::string(4 * limit, 'a'), limit);
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error(), describe_input_too_large(limit));
}

TEST_F(WindowsTextFiles, RefusesAPipeThatIsNotUtf8) {
  const auto piped = read_through_pipe("caf\xE9" + std::string(1 << 20, 'a'), kDefaultInputLimit);
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error(), kNotUtf8);
}

}  // namespace
}  // namespace onsetra
