/*
 * Runs run_onsetra_file from the picker to its answer, with scripted dialogs and real files in a
 * test folder. The picked file is read once, its text goes through the pipeline, and an
 * established target leads to a question whose reply decides between NO_WORK_REQUIRED and a
 * package built with the override. The tests follow that path in order: the picker, picks that
 * lead to no read, failed reads, pipeline outcomes and the question's wording. The symlinks and
 * the FIFO need a POSIX system, and the expected error numbers are those of Linux.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "command_answers.h"
#include "core/package_pipeline.h"
#include "counting_file_system.h"
#include "fs/text_files.h"
#include "input_documents.h"
#include "scripted_dialog_service.h"
#include "support/file_text.h"
#include "support/sample_input.h"
#include "support/test_folder.h"

namespace onsetra::testing {
namespace {

TEST(RunOnsetraFile, ShowsTheInputPickerWithOnlyTheOnsetraXmlFilter) {
  ScriptedDialogService dialogs;
  CountingFileSystem files;

  // The answer is ignored: with no pick scripted the command ends after the picker, and the
  // filters are recorded by then.
  run_onsetra_file(dialogs, files);

  // Stops the test on a mismatch, since front() on an empty list is undefined.
  ASSERT_EQ(dialogs.open_dialogs.size(), 1u);
  const auto& filters = dialogs.open_dialogs.front();
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].name, "Onsetra XML");
  EXPECT_EQ(filters[0].extensions, std::vector<std::string>{"xml"});
}

TEST(RunOnsetraFile, ReadsNothingWhenNoLocalFileIsPicked) {
  struct Row {
    const char* name;
    std::optional<PickedItem> picked;
    CommandAnswer expected;
  };
  // Closing the picker is a normal answer, whereas a remote location is an error; neither may lead
  // to a file call or a question.
  const Row rows[] = {
      {"picker closed", std::nullopt, std::string("CANCELLED")},
      {"remote location", NonLocalLocation{"sftp://host/input.xml"},
       error("The selected input is not a local file path.")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedDialogService dialogs;
    dialogs.open_answer = row.picked;
    CountingFileSystem files;

    EXPECT_EQ(shown(run_onsetra_file(dialogs, files)), shown(row.expected));
    EXPECT_EQ(files.reads, 0);
    EXPECT_EQ(files.writes, 0);
    EXPECT_TRUE(dialogs.questions.empty());
  }
}

TEST(RunOnsetraFile, ReportsAnInputThatCannotBeReadWithTheSystemsDescription) {
  TestFolder folder("onsetra-app-test");
  // Serves as the parent in plain.txt/input.xml, where a file stands in place of a folder.
  write_file(folder.path_of("plain.txt"), "not a folder");
  // Latin-1 "é": a file saved in a single-byte code page.
  write_file(folder.path_of("latin1.xml"), "<onsetra_input>caf\xE9</onsetra_input>");
  // gone.xml is never created; symlink() does not need its target to exist.
  ASSERT_EQ(symlink(folder.path_of("gone.xml").c_str(), folder.path_of("dangling.xml").c_str()), 0);
  // The link names itself, so resolving it never ends and the system gives up with ELOOP, which is
  // 40 on Linux.
  ASSERT_EQ(symlink(folder.path_of("loop.xml").c_str(), folder.path_of("loop.xml").c_str()), 0);
  // Opening a FIFO that has no writer waits for one, and the window with it.
  ASSERT_EQ(mkfifo(folder.path_of("fifo.xml").c_str(), 0600), 0);

  struct Row {
    const char* name;
    std::string path;
    std::string reason;
  };
  const Row rows[] = {
      {"missing file", folder.path_of("missing.xml"), "No such file or directory (os error 2)"},
      {"folder", folder.path_of(""), "Is a directory (os error 21)"},
      {"dangling link", folder.path_of("dangling.xml"), "No such file or directory (os error 2)"},
      {"link to itself", folder.path_of("loop.xml"),
       "Too many levels of symbolic links (os error 40)"},
      {"path through a file", folder.path_of("plain.txt/input.xml"),
       "Not a directory (os error 20)"},
      {"not UTF-8", folder.path_of("latin1.xml"), "stream did not contain valid UTF-8"},
      {"FIFO without a writer", folder.path_of("fifo.xml"), std::string(kNotRegularFile)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedDialogService dialogs;
    dialogs.open_answer = LocalPath{row.path};
    CountingFileSystem files;

    EXPECT_EQ(shown(run_onsetra_file(dialogs, files)),
              shown(error("Unable to read Onsetra input: " + row.reason)));
    // The count goes up before the real read is tried, so 1 means one failed attempt and no retry.
    EXPECT_EQ(files.reads, 1);
    EXPECT_TRUE(dialogs.questions.empty());
  }
}

// What the command should answer for a row: a fixed answer, or whatever
// package the pipeline builds for the same text with or without the override.
enum class Expect { Answer, PackageWithoutOverride, PackageWithOverride };

TEST(RunOnsetraFile, AnswersWithThePipelinesOutcome) {
  struct Row {
    const char* name;
    std::string input;
    bool user_says_yes;
    // Selects where the expected answer comes from: `answer` is used for Expect::Answer, and the
    // {} in the package rows is overwritten before the comparison.
    Expect kind;
    CommandAnswer answer;
    std::size_t questions;
  };
  // A capability that is NOT_PRESENT or a connection that is UNKNOWN goes straight to a package.
  // The WORKING and EXISTS targets that get past the classifier ask once: No ends in
  // NO_WORK_REQUIRED, Yes in a package built with the override.
  const Row rows[] = {
      {"invalid input keeps the validator's message", input_with_duplicate_fact_id(), true,
       Expect::Answer, error("Duplicate evidence id 'E1'."), 0},
      {"constraint target keeps the classifier's message",
       input_with_target("constraint", "EXISTS"), true, Expect::Answer,
       error("target_ref cannot reference a constraint."), 0},
      {"new increment needs no question",
       input_with_target("capability", "NOT_PRESENT"),
       true,
       Expect::PackageWithoutOverride,
       {},
       0},
      {"uncertain target needs no question",
       input_with_target("connection", "UNKNOWN"),
       false,
       Expect::PackageWithoutOverride,
       {},
       0},
      {"established target, user says No", input_with_target("capability", "WORKING"), false,
       Expect::Answer, std::string("NO_WORK_REQUIRED"), 1},
      {"established target, user says Yes",
       input_with_target("capability", "WORKING"),
       true,
       Expect::PackageWithOverride,
       {},
       1},
      {"existing connection, user says Yes",
       input_with_target("connection", "EXISTS"),
       true,
       Expect::PackageWithOverride,
       {},
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder("onsetra-app-test");
    const std::string path = folder.path_of("input.xml");
    write_file(path, row.input);
    ScriptedDialogService dialogs;
    dialogs.open_answer = LocalPath{path};
    dialogs.yes_answer = row.user_says_yes;
    CountingFileSystem files;

    CommandAnswer expected = row.answer;
    // Building the package here from the same text keeps long package literals out of the table,
    // and relies on run_pipeline giving equal text for equal input.
    if (row.kind != Expect::Answer) {
      const auto built = run_pipeline(row.input, row.kind == Expect::PackageWithOverride);
      // Guards the std::get below, which would throw for another outcome. A failure ends the whole
      // test, so later rows do not run.
      ASSERT_TRUE(std::holds_alternative<PackageReady>(built)) << "fixture must build a package";
      expected = std::get<PackageReady>(built).package_text;
    }

    EXPECT_EQ(shown(run_onsetra_file(dialogs, files)), shown(expected));
    EXPECT_EQ(files.reads, 1) << "the second run must reuse the text already read";
    EXPECT_EQ(files.writes, 0);
    EXPECT_EQ(dialogs.questions.size(), row.questions);
  }
}

TEST(RunOnsetraFile, AsksWithTheRecommendationTitleAndText) {
  TestFolder folder("onsetra-app-test");
  const std::string path = folder.path_of("input.xml");
  // The type and state chosen here come back in the question as "capability" and "working".
  write_file(path, input_with_target("capability", "WORKING"));
  ScriptedDialogService dialogs;
  dialogs.open_answer = LocalPath{path};
  CountingFileSystem files;

  // No reply is scripted because the question's wording is checked, not what follows from a Yes or
  // No.
  run_onsetra_file(dialogs, files);

  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].title, "Onsetra Recommendation");
  EXPECT_EQ(dialogs.questions[0].text,
            "Onsetra determined that Work/Codex execution is not required.\n\n"
            "The target capability is already established as working.\n\n"
            "Do you want to continue anyway?");
}

}  // namespace
}  // namespace onsetra::testing
