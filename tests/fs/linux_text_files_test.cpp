// The Linux side of writing: destinations that are not regular files, owners
// kept, and the guard that removes a save's temporary file when a signal ends
// the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fs/linux_replace.h"
#include "fs/save_guard.h"
#include "fs/text_files.h"
#include "support/file_text.h"
#include "support/test_folder.h"

namespace onsetra {
namespace {

namespace fs = std::filesystem;

using testing::TestFolder;

TEST(WriteTextFile, WritesAFifoInPlace) {
  TestFolder folder("onsetra-fs-test");
  const std::string fifo = folder.path_of("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return testing::read_file(fifo); });

  EXPECT_TRUE(write_text_file_atomic(fifo, "<package/>\n"));
  EXPECT_EQ(reader.get(), "<package/>\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(folder.entries().size(), 1u);
}

TEST(WriteTextFile, RefusesWhatCannotBeWrittenAndLeavesItAsItWas) {
  TestFolder folder("onsetra-fs-test");
  const std::string socket_path = folder.path_of("socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(folder.path_of("folder"));
  const std::string loop = folder.path_of("loop");
  const std::string into_nowhere = folder.path_of("into-nowhere");
  fs::create_symlink(loop, loop);
  fs::create_symlink(folder.path_of("missing/package.xml"), into_nowhere);

  const struct {
    std::string path;
    std::string error;
  } rows[] = {
      // A socket cannot be opened as a file; a shell redirection fails alike.
      {socket_path, "No such device or address (os error 6)"},
      {folder.path_of("folder"), "Is a directory (os error 21)"},
      // Links whose target cannot be opened fail as `>` fails on them; the
      // link itself is never what gets replaced.
      {loop, "Too many levels of symbolic links (os error 40)"},
      {into_nowhere, "No such file or directory (os error 2)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(write_text_file_atomic(row.path, "<package/>\n"), std::unexpected(row.error));
  }
  EXPECT_TRUE(fs::is_socket(socket_path));
  EXPECT_TRUE(fs::is_directory(folder.path_of("folder")));
  EXPECT_TRUE(fs::is_symlink(loop));
  EXPECT_TRUE(fs::is_symlink(into_nowhere));
  EXPECT_EQ(folder.entries().size(), 4u) << "no temporary file may be left behind";
  ::close(listener);
}

TEST(WriteTextFile, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TestFolder folder("onsetra-fs-test");
  const std::string path = folder.path_of("package.xml");
  std::ofstream(path) << "old";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  ASSERT_TRUE(write_text_file_atomic(path, "<package/>\n"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNogroup);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(testing::read_file(path), "<package/>\n");
}

TEST(WriteTextFile, WritesThroughSymbolicLinks) {
  TestFolder folder("onsetra-fs-test");
  const std::string target = folder.path_of("package.xml");
  const std::string fifo = folder.path_of("pipe");
  std::ofstream(target) << "old";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(target.c_str(), folder.path_of("to-file").c_str()), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), folder.path_of("to-pipe").c_str()), 0);
  auto reader = std::async(std::launch::async, [&] { return testing::read_file(fifo); });

  ASSERT_TRUE(write_text_file_atomic(folder.path_of("to-file"), "<file/>\n"));
  ASSERT_TRUE(write_text_file_atomic(folder.path_of("to-pipe"), "<pipe/>\n"));
  EXPECT_EQ(testing::read_file(target), "<file/>\n");
  EXPECT_EQ(reader.get(), "<pipe/>\n");
  EXPECT_TRUE(fs::is_symlink(folder.path_of("to-file")));
  EXPECT_TRUE(fs::is_symlink(folder.path_of("to-pipe")));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(folder.entries().size(), 4u);
}

// Each link's target is read from the folder the link is in, as the system
// reads it, and a target that does not exist yet is created, as `>` creates
// it.
TEST(WriteTextFile, WritesWhereALinkPoints) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string written;                                     // the file that gets the text
  } rows[] = {
      {"a missing target", {{"link", "package.xml"}}, "package.xml"},
      {"a missing target in another folder", {{"link", "sub/package.xml"}}, "sub/package.xml"},
      {"a relative link inside another folder",
       {{"link", "sub/inner"}, {"sub/inner", "../package.xml"}},
       "package.xml"},
      {"a link to a link to an existing file",
       {{"link", "second"}, {"second", "sub/existing.xml"}},
       "sub/existing.xml"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder("onsetra-fs-test");
    fs::create_directory(folder.path_of("sub"));
    std::ofstream(folder.path_of("sub/existing.xml")) << "old";
    for (const auto& [name, target] : row.links) fs::create_symlink(target, folder.path_of(name));

    EXPECT_EQ(write_text_file_atomic(folder.path_of("link"), "<package/>\n"),
              (std::expected<void, std::string>{}));
    EXPECT_EQ(testing::read_file(folder.path_of(row.written)), "<package/>\n");
    for (const auto& [name, target] : row.links) {
      EXPECT_EQ(fs::read_symlink(folder.path_of(name)), target) << name << " must stay a link";
    }
  }
}

// A path through /proc/self/fd names a file this process already has open.
// The text goes into that open file, as `>&N` would put it, so whoever shares
// it (the shell around the tool) writes on after it; the file is never
// replaced under them.
TEST(WriteTextFile, WritesIntoItsOwnOpenDescriptors) {
  for (const std::string form : {"/proc/self/fd/", "/dev/fd/"}) {
    SCOPED_TRACE(form);
    TestFolder folder("onsetra-fs-test");
    const std::string log = folder.path_of("log");
    std::ofstream(log) << "before\n";
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appending, 0);

    EXPECT_EQ(write_text_file_atomic(form + std::to_string(appending), "<package/>\n"),
              (std::expected<void, std::string>{}));
    ASSERT_EQ(::write(appending, "after\n", 6), 6);
    ::close(appending);
    EXPECT_EQ(testing::read_file(log), "before\n<package/>\nafter\n");
    EXPECT_EQ(folder.entries().size(), 1u);
  }
}

TEST(WriteTextFile, ConcurrentSavesLeaveOneWholeText) {
  TestFolder folder("onsetra-fs-test");
  const std::string path = folder.path_of("package.xml");
  std::vector<std::string> texts;
  for (char c = 'a'; c < 'i'; ++c) texts.push_back(std::string(1 << 20, c));
  std::vector<std::future<bool>> saves;
  saves.reserve(texts.size());
  for (const std::string& text : texts) {
    saves.push_back(std::async(std::launch::async,
                               [&] { return write_text_file_atomic(path, text).has_value(); }));
  }
  for (auto& save : saves) EXPECT_TRUE(save.get());
  EXPECT_NE(std::find(texts.begin(), texts.end(), testing::read_file(path)), texts.end());
  EXPECT_EQ(folder.entries().size(), 1u);
}

// Both ways of making the new file give the name the whole text, keep the
// replaced file's mode, and leave nothing beside the name when they fail.
TEST(ReplaceInFolder, EitherWayGivesTheNameTheWholeTextOrNothing) {
  enum class Before { Nothing, FileOfMode0604, Folder };
  const struct {
    const char* name;
    Before before;
    std::expected<void, std::string> result;
  } rows[] = {
      {"a new name", Before::Nothing, {}},
      {"a replaced file", Before::FileOfMode0604, {}},
      // The name looked free, then a folder took it before the rename.
      {"a name a folder took meanwhile", Before::Folder,
       std::unexpected("Is a directory (os error 21)")},
  };
  for (const auto new_file : {posix::NewFile::UnnamedWherePossible, posix::NewFile::Named}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (new_file == posix::NewFile::Named ? ", named" : ""));
      TestFolder folder("onsetra-fs-test");
      const std::string path = folder.path_of("package.xml");
      if (row.before == Before::FileOfMode0604) {
        std::ofstream(path) << "old";
        ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
      }
      if (row.before == Before::Folder) fs::create_directories(path + "/inside");
      struct stat replaced {};
      const bool replacing = ::stat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
      const int descriptor = ::open(folder.path_of("").c_str(), O_PATH | O_DIRECTORY);

      EXPECT_EQ(posix::replace_in_folder(descriptor, "package.xml", replacing ? &replaced : nullptr,
                                         "<package/>\n", new_file),
                row.result);
      ::close(descriptor);
      EXPECT_EQ(folder.entries().size(), 1u) << "nothing may be left beside the name";
      if (!row.result) continue;
      EXPECT_EQ(testing::read_file(path), "<package/>\n");
      struct stat now {};
      ASSERT_EQ(::stat(path.c_str(), &now), 0);
      if (replacing) {
        EXPECT_EQ(now.st_mode & 07777, 0604u);
      }
    }
  }
}

// In a child process: a guard watches a file in `folder`, the folder may be
// renamed, then the signal arrives. Returns how the child ended and whether
// the file is still there, wherever its folder went.
struct Ending {
  int signal = 0;  // 0: the child exited normally
  bool file_left = false;
};

Ending signal_during_guard(const TestFolder& folder, int signal, bool ignored, bool folder_moved) {
  const std::string name = ".onsetra-test.tmp";
  fs::create_directory(folder.path_of("before"));
  const pid_t child = ::fork();
  if (child == 0) {
    // SIGQUIT would leave a core file in the test's working folder.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (ignored) std::signal(signal, SIG_IGN);
    SaveGuard guard;
    const int watched_folder = ::open(folder.path_of("before").c_str(), O_RDONLY | O_DIRECTORY);
    int fd = -1;
    guard.start_with({watched_folder, name.c_str()}, [&] {
      fd = ::openat(watched_folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      return fd >= 0;
    });
    if (folder_moved) fs::rename(folder.path_of("before"), folder.path_of("after"));
    ::raise(signal);
    ::close(fd);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string now_in = folder.path_of(folder_moved ? "after" : "before");
  return {WIFSIGNALED(status) ? WTERMSIG(status) : 0, fs::exists(now_in + "/" + name)};
}

// Points the process's standard input at `fd` for its lifetime.
class StandardInputFrom {
 public:
  explicit StandardInputFrom(int fd) : saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;
  ~StandardInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Whatever is not a regular file is refused before a byte is read, and at
// once: a FIFO with no writer would otherwise block, a terminal could become
// the process's controlling terminal. Reading what was opened refuses alike,
// before its check is asked about anything.
TEST(ReadRegularTextFile, ReadsRegularFilesOnly) {
  TestFolder folder("onsetra-fs-test");
  const std::string file = folder.path_of("in.xml");
  std::ofstream(file) << "<a/>";
  const std::string fifo = folder.path_of("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link_to_fifo = folder.path_of("link");
  fs::create_symlink(fifo, link_to_fifo);
  const std::string link_to_file = folder.path_of("file-link");
  fs::create_symlink(file, link_to_file);
  // What /dev/stdin names when a client pipes into the process.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string open_pipe = "/proc/self/fd/" + std::to_string(pipe_ends[0]);
  // And /dev/stdin itself, standard input being that pipe until the test ends.
  const StandardInputFrom piped_input(pipe_ends[0]);

  const std::string not_regular(kNotRegularFile);
  const struct {
    std::string path;
    std::string expected;  // the text, or the error
    bool read;
  } cases[] = {
      {file, "<a/>", true},
      {link_to_file, "<a/>", true},
      {fifo, not_regular, false},
      {link_to_fifo, not_regular, false},
      {"/dev/null", not_regular, false},
      {open_pipe, not_regular, false},
      {"/dev/stdin", not_regular, false},
      {folder.path_of(""), "Is a directory (os error 21)", false},
      {folder.path_of("missing.xml"), "No such file or directory (os error 2)", false},
  };
  for (const auto& c : cases) {
    const auto text = read_regular_text_file(c.path);
    ASSERT_EQ(text.has_value(), c.read) << c.path;
    EXPECT_EQ(c.read ? *text : text.error(), c.expected) << c.path;

    bool asked = false;
    const auto opened = read_opened_regular_file(
        c.path, kDefaultInputLimit, [&](const std::string&) -> std::optional<std::string> {
          asked = true;
          return std::nullopt;
        });
    ASSERT_EQ(opened.has_value(), c.read) << c.path;
    EXPECT_EQ(c.read ? *opened : opened.error().message, c.expected) << c.path;
    EXPECT_EQ(asked, c.read) << c.path << ": only a regular file opened is checked";
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// The check is asked about the real path of the file opened, every link and
// `..` resolved, and only what it lets through is read; its refusal is told
// apart from the system's failures.
TEST(ReadOpenedRegularFile, ChecksTheRealPathOfTheOpenFileBeforeReadingIt) {
  TestFolder folder("onsetra-fs-test");
  const fs::path root = fs::canonical(folder.path());
  fs::create_directories(root / "inner");
  std::ofstream(root / "inner" / "in.xml") << "<a/>";
  fs::create_symlink(root / "inner" / "in.xml", root / "link.xml");
  std::vector<std::string> asked;
  const OpenedFileCheck allow_all =
      [&](const std::string& real_path) -> std::optional<std::string> {
    asked.push_back(real_path);
    return std::nullopt;
  };
  const std::string real = (root / "inner" / "in.xml").string();
  for (const std::string& path :
       {real, (root / "link.xml").string(), (root / "inner" / ".." / "link.xml").string()}) {
    const auto text = read_opened_regular_file(path, kDefaultInputLimit, allow_all);
    ASSERT_TRUE(text.has_value()) << path;
    EXPECT_EQ(*text, "<a/>");
  }
  EXPECT_EQ(asked, std::vector<std::string>(3, real));

  const auto refused = read_opened_regular_file(
      real, kDefaultInputLimit,
      [](const std::string&) -> std::optional<std::string> { return "not here"; });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "not here");
  EXPECT_TRUE(refused.error().refused_by_check);

  asked.clear();
  const auto missing = read_opened_regular_file((root / "missing" / ".." / "link.xml").string(),
                                                kDefaultInputLimit, allow_all);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  EXPECT_FALSE(missing.error().refused_by_check);
  EXPECT_TRUE(asked.empty()) << "nothing opened, nothing checked";
}

TEST(SaveGuard, RemovesTheWatchedFileAndEndsWithTheSignal) {
  const struct {
    int signal;
    bool ignored;
    bool folder_moved;
    int ended_by;
    bool file_left;
  } rows[] = {
      {SIGINT, false, false, SIGINT, false},
      {SIGTERM, false, false, SIGTERM, false},
      {SIGHUP, false, false, SIGHUP, false},
      {SIGQUIT, false, false, SIGQUIT, false},
      // The file is removed through its folder, wherever that has gone.
      {SIGTERM, false, true, SIGTERM, false},
      // A process started with SIGHUP ignored (nohup) goes on saving.
      {SIGHUP, true, false, 0, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(strsignal(row.signal));
    TestFolder folder("onsetra-fs-test");
    const Ending ending = signal_during_guard(folder, row.signal, row.ignored, row.folder_moved);
    EXPECT_EQ(ending.signal, row.ended_by);
    EXPECT_EQ(ending.file_left, row.file_left);
  }
}

}  // namespace
}  // namespace onsetra
