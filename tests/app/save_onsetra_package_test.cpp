/*
 * Runs save_onsetra_package with a scripted dialog service in place of the user and a file system
 * that counts writes, then checks the dialogs shown, the answer returned and what is on disk. A
 * test sets save_answer before the call, because the scripted service hands it back when the
 * command asks for a destination; left unset, it stands for a closed picker. Answers are compared
 * through shown(), and files are read straight from a test folder. The last test makes a real
 * write fail by lowering the process's file size limit.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "command_answers.h"
#include "counting_file_system.h"
#include "scripted_dialog_service.h"
#include "support/file_text.h"
#include "support/test_folder.h"

namespace onsetra::testing {
namespace {

// Root ignores permission bits, so a write that fails half-way is made with a
// file size limit instead: past it, write() fails with EFBIG rather than the
// process being killed by SIGXFSZ. Both are put back when the guard ends.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_action_);
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    rlimit limited = old_limit_;
    limited.rlim_cur = bytes;
    // Stays false when the limit was refused; a test must check it, or its write would simply
    // succeed.
    armed_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal action, so the low limit is never in force while
    // SIGXFSZ could still kill the process.
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    sigaction(SIGXFSZ, &old_action_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool armed() const { return armed_; }

 private:
  struct sigaction old_action_ {};
  rlimit old_limit_{};
  bool armed_ = false;
};

TEST(SaveOnsetraPackage, ShowsTheDestinationPickerWithItsDefaultNameAndXmlFilter) {
  ScriptedDialogService dialogs;
  CountingFileSystem files;

  save_onsetra_package(dialogs, files, "<a/>");

  // ASSERT rather than EXPECT, as front() on an empty vector is undefined.
  ASSERT_EQ(dialogs.save_dialogs.size(), 1u);
  const auto& shown = dialogs.save_dialogs.front();
  EXPECT_EQ(shown.default_file_name, "onsetra-package.xml");
  ASSERT_EQ(shown.filters.size(), 1u);
  EXPECT_EQ(shown.filters[0].name, "XML");
  EXPECT_EQ(shown.filters[0].extensions, std::vector<std::string>{"xml"});
  // Counts open, save and yes/no dialogs together, so an extra question to the user would fail
  // here.
  EXPECT_EQ(dialogs.dialogs_shown(), 1u);
}

TEST(SaveOnsetraPackage, WritesNothingWhenNoLocalDestinationIsPicked) {
  struct Row {
    const char* name;
    std::optional<PickedItem> picked;
    // A closed picker is an ordinary answer, while a remote location is an error.
    CommandAnswer expected;
  };
  const Row rows[] = {
      {"picker closed", std::nullopt, std::string("SAVE_CANCELLED")},
      {"remote location", NonLocalLocation{"smb://share/onsetra-package.xml"},
       error("The selected destination is not a local file path.")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedDialogService dialogs;
    dialogs.save_answer = row.picked;
    CountingFileSystem files;

    EXPECT_EQ(shown(save_onsetra_package(dialogs, files, "<onsetra_package/>\n")),
              shown(row.expected));
    EXPECT_EQ(files.writes, 0);
  }
}

TEST(SaveOnsetraPackage, WritesTheTextExactlyAsReceived) {
  struct Row {
    const char* name;
    std::optional<std::string> existing;
    std::string xml;
  };
  // The NUL row passes the length 3 because a string built from the literal alone would end after
  // "a".
  const Row rows[] = {
      {"new file", std::nullopt, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p/>\n"},
      {"empty text gives an empty file", std::nullopt, ""},
      {"no line feed added, none removed", std::nullopt, "<p>\r\n  caf\xC3\xA9</p>"},
      {"byte-order mark kept when given", std::nullopt, "\xEF\xBB\xBF<p/>"},
      {"embedded NUL kept", std::nullopt, std::string("a\0b", 3)},
      {"longer existing file replaced whole", std::string(4000, 'x'), "<p/>\n"},
      {"existing file emptied", "<old/>\n", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder("onsetra-app-test");
    const std::string path = folder.path_of("onsetra-package.xml");
    if (row.existing) write_file(path, *row.existing);
    ScriptedDialogService dialogs;
    dialogs.save_answer = LocalPath{path};
    CountingFileSystem files;

    EXPECT_EQ(shown(save_onsetra_package(dialogs, files, row.xml)), shown("PACKAGE_SAVED"));
    EXPECT_EQ(read_existing_file(path), row.xml);
    // Also catches a temporary file left beside the destination.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"onsetra-package.xml"});
    EXPECT_EQ(files.writes, 1);
  }
}

TEST(SaveOnsetraPackage, ReportsADestinationFolderThatDoesNotExist) {
  TestFolder folder("onsetra-app-test");
  ScriptedDialogService dialogs;
  dialogs.save_answer = LocalPath{folder.path_of("missing/onsetra-package.xml")};
  CountingFileSystem files;

  EXPECT_EQ(shown(save_onsetra_package(dialogs, files, "<p/>\n")),
            shown(error("Unable to save Onsetra package: No such file or directory (os error 2)")));
  // The command must not create the missing folder itself.
  EXPECT_TRUE(folder.entries().empty());
}

TEST(SaveOnsetraPackage, AFailedWriteLeavesTheExistingFileAsItWas) {
  TestFolder folder("onsetra-app-test");
  const std::string path = folder.path_of("onsetra-package.xml");
  const std::string old_package = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<old/>\n";
  // Written before the limit is set: these 46 bytes would not fit under 16.
  write_file(path, old_package);
  ScriptedDialogService dialogs;
  dialogs.save_answer = LocalPath{path};
  CountingFileSystem files;

  CommandAnswer answer;
  {
    // The limit covers the whole process, so the inner block ends it before the checks below run.
    FileSizeLimit limit(16);
    ASSERT_TRUE(limit.armed());
    // 65,536 bytes against a limit of 16: the system can store at most the first 16, and a write
    // past them fails with EFBIG, error 27.
    answer = save_onsetra_package(dialogs, files, std::string(std::size_t{64} * 1024, 'p'));
  }

  EXPECT_EQ(shown(answer),
            shown(error("Unable to save Onsetra package: File too large (os error 27)")));
  EXPECT_EQ(read_existing_file(path), old_package);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"onsetra-package.xml"})
      << "no temporary file may be left behind";
}

}  // namespace
}  // namespace onsetra::testing
