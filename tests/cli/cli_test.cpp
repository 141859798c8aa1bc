// onsetra-cli as a process: exit statuses, what goes to which stream, and the
// atomic -o.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/version.h"
#include "support/file_text.h"
#include "support/spawned_process.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using onsetra::testing::ChildInput;
using onsetra::testing::Ending;
using onsetra::testing::finish_process;
using onsetra::testing::read_file;
using onsetra::testing::start_process;
using onsetra::testing::write_file;

// Starts the real tool once per run() and returns its exit status and both output streams as an
// Ending. Each test has a fresh folder, which also holds the files behind the child's standard
// streams, so a test that counts the folder's entries must include them.
class Cli : public ::testing::Test {
 protected:
  // Runs the tool with `stdin_text` on standard input, a regular file, or a
  // pipe when `through_pipe` is set.
  Ending run(std::vector<std::string> args, std::string_view stdin_text = "",
             bool through_pipe = false) {
    // The program's own path comes first in the argument list, so callers pass only what follows
    // it.
    args.insert(args.begin(), ONSETRA_CLI);
    ChildInput input{.path = (folder_ / "stdin").string()};
    int pipe_ends[2] = {-1, -1};
    // If pipe() fails, both ends stay -1: the text then goes into a regular file and the feeding
    // step below is skipped.
    if (through_pipe && ::pipe(pipe_ends) == 0) {
      // A tool that stops reading early must fail the test, not kill it.
      std::signal(SIGPIPE, SIG_IGN);
      input.pipe_read_end = pipe_ends[0];
      // A write end left open in the child would keep the tool from ever seeing the end of its
      // input.
      input.close_in_child = pipe_ends[1];
    } else {
      write_file(input.path, stdin_text);
    }
    const pid_t pid = start_process(std::move(args), folder_, input);
    // The parent drops its read end before writing. If the tool exits early, no reader is left and
    // the write fails with EPIPE instead of blocking for good.
    if (pipe_ends[1] >= 0) {
      ::close(pipe_ends[0]);
      // The tool reads while this writes, so the text may exceed the pipe's buffer.
      for (std::string_view rest = pid > 0 ? stdin_text : ""; !rest.empty();) {
        const ssize_t wrote = ::write(pipe_ends[1], rest.data(), rest.size());
        if (wrote <= 0) break;
        // A pipe may take only part of the text at once, so the loop goes on with what is left.
        rest.remove_prefix(static_cast<std::size_t>(wrote));
      }
      ::close(pipe_ends[1]);
    }
    // Waiting comes after the write end is closed, since a tool reading to the end of its input
    // would not finish before that.
    return finish_process(pid, folder_);
  }

  static std::string example(const std::string& name) {
    return std::string(ONSETRA_SOURCE_DIR) + "/examples/" + name + ".xml";
  }
  // The expected package for the example of the same name, compared byte for byte.
  static std::string golden(const std::string& name) {
    return read_file(std::string(ONSETRA_SOURCE_DIR) + "/tests/golden/" + name + ".package.xml");
  }

  // Must be declared before folder_, which is initialised from it; members are initialised in
  // declaration order.
  const onsetra::testing::TestFolder test_folder_{"onsetra-cli-test"};
  const fs::path& folder_ = test_folder_.path();
};

TEST_F(Cli, WritesPackageToStandardOutput) {
  const Ending outcome = run({example("new-increment")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, golden("new-increment"));
  EXPECT_EQ(outcome.err, "");
}

TEST_F(Cli, ReadsStandardInputForDash) {
  const Ending outcome = run({"-", "--continue"}, read_file(example("uncertain")));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, golden("uncertain"));
}

TEST_F(Cli, ReadsALargeDocumentFromAPipe) {
  // A comment of a megabyte changes nothing in the package, and a pipe has no
  // size to read by: the text must be read to its end in many pieces.
  std::string input = read_file(example("uncertain"));
  // Adds 1,048,583 bytes: 1,048,576 x's and seven for the comment's marks. The example must
  // contain <known_evidence>, as inserting at npos throws.
  input.insert(input.find("<known_evidence>"), "<!--" + std::string(1 << 20, 'x') + "-->");
  const Ending outcome = run({"-", "--continue"}, input, /*through_pipe=*/true);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, golden("uncertain"));
}

TEST_F(Cli, MaxInputSetsTheLimitInMebibytes) {
  const std::string input = read_file(example("uncertain"));
  // Pads with line feeds to exactly 1,048,576 bytes. The example must be smaller than that, or the
  // unsigned subtraction wraps around.
  const std::string padded = input + std::string((1 << 20) - input.size(), '\n');
  // With a limit of 1, exactly 1 MiB is accepted and one byte more is refused. The last row shows
  // that the same longer text passes under 2047, the largest value allowed; RejectsBadUsage covers
  // 2048. Both spellings of the option, with a space and with an equals sign, are used.
  const struct {
    std::vector<std::string> args;
    std::string text;
    int status;
  } rows[] = {
      {{"--max-input", "1", "-", "--continue"}, padded, 0},
      {{"--max-input=1", "-", "--continue"}, padded + "\n", 1},
      {{"--max-input", "2047", "-", "--continue"}, padded + "\n", 0},
  };
  for (const auto& row : rows) {
    const Ending outcome = run(row.args, row.text, /*through_pipe=*/true);
    EXPECT_EQ(outcome.status, row.status) << outcome.err;
    if (row.status == 1) {
      EXPECT_EQ(outcome.err,
                "Unable to read Onsetra input: input is larger than the limit of 1 MiB\n");
    }
  }
}

TEST_F(Cli, EstablishedTargetNeedsContinue) {
  const Ending stopped = run({example("established")});
  // Status 3 sets "nothing to do" apart from a refused input (1) and bad usage (2), so a calling
  // script can tell them apart.
  EXPECT_EQ(stopped.status, 3);
  EXPECT_EQ(stopped.out, "");
  EXPECT_NE(stopped.err.find("no work is required"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find("--continue"), std::string::npos) << stopped.err;
  // Exactly one line feed: the message must stay a single line.
  EXPECT_EQ(std::count(stopped.err.begin(), stopped.err.end(), '\n'), 1);

  const Ending continued = run({"--continue", example("established")});
  EXPECT_EQ(continued.status, 0);
  EXPECT_EQ(continued.out, golden("established"));
}

TEST_F(Cli, ReportsRefusalsOnStandardError) {
  const fs::path latin1 = folder_ / "latin1.xml";
  // In UTF-8 the byte E9 opens a three-byte sequence, but the next byte is '<', which cannot
  // continue it, so the text is invalid.
  write_file(latin1, "<onsetra_input version=\"1.2\">caf\xE9</onsetra_input>");
  // A document that was read but refused gives its own message; a failure to read or decode it
  // carries the "Unable to read" prefix.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{example("invalid-duplicate-id")}, "Duplicate evidence id 'E2'.\n"},
      {{(folder_ / "missing.xml").string()},
       "Unable to read Onsetra input: No such file or directory (os error 2)\n"},
      {{folder_.string()}, "Unable to read Onsetra input: Is a directory (os error 21)\n"},
      {{latin1.string()}, "Unable to read Onsetra input: stream did not contain valid UTF-8\n"},
  };
  for (const auto& c : cases) {
    const Ending outcome = run(c.args);
    EXPECT_EQ(outcome.status, 1) << c.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
  }
}

TEST_F(Cli, RejectsBadUsage) {
  // No input, an unknown option, two inputs, options without their value, an output given twice,
  // and limits that are not whole numbers from 1 to 2047.
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"--bogus", "x.xml"},
                                                                {"a.xml", "b.xml"},
                                                                {"-o"},
                                                                {"-o", "a", "--output", "b", "x"},
                                                                {"--max-input"},
                                                                {"--max-input", "0", "x.xml"},
                                                                {"--max-input", "2048", "x.xml"},
                                                                {"--max-input=1.5", "x.xml"},
                                                                {"--max-input=-1", "x.xml"},
                                                                {"--max-input", "", "x.xml"}}) {
    const Ending outcome = run(args);
    // The test creates none of the named files, yet the status is 2 and not the 1 of an unreadable
    // input: usage is judged first.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("Usage: onsetra-cli"), std::string::npos);
  }
  const Ending help = run({"--help"});
  // Help that was asked for is a success on standard output, whereas the same usage text after a
  // mistake goes to standard error.
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: onsetra-cli")) << help.out;
  EXPECT_NE(
      help.out.find("--max-input MIB    refuse an input larger than MIB mebibytes (default 256,"),
      std::string::npos)
      << help.out;
  EXPECT_EQ(run({"--version"}).out, "onsetra-cli " + std::string(onsetra::kVersion) + "\n");
}

TEST_F(Cli, CheckPrintsTheClassificationOrTheRefusal) {
  const fs::path latin1 = folder_ / "latin1.xml";
  write_file(latin1, "<onsetra_input version=\"1.2\">caf\xE9</onsetra_input>");
  // The failing rows expect the same messages as a run without --check, and the second row puts
  // the option after the file name.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out{};  // what each stream must hold: nothing unless given
    std::string err{};
  } cases[] = {
      // Established is an answer here, not the no-work exit.
      {.args = {"--check", example("established")}, .status = 0, .out = "Established\n"},
      {.args = {example("restore-connection"), "--check"},
       .status = 0,
       .out = "RestoreConnection\n"},
      {.args = {"--check", example("new-increment")}, .status = 0, .out = "NewIncrement\n"},
      {.args = {"--check", example("uncertain")}, .status = 0, .out = "Uncertain\n"},
      {.args = {"--check", example("invalid-duplicate-id")},
       .status = 1,
       .err = "Duplicate evidence id 'E2'.\n"},
      {.args = {"--check", (folder_ / "missing.xml").string()},
       .status = 1,
       .err = "Unable to read Onsetra input: No such file or directory (os error 2)\n"},
      {.args = {"--check", latin1.string()},
       .status = 1,
       .err = "Unable to read Onsetra input: stream did not contain valid UTF-8\n"},
  };
  for (const auto& c : cases) {
    const Ending outcome = run(c.args);
    EXPECT_EQ(outcome.status, c.status) << c.args.back();
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }

  const Ending from_stdin = run({"--check", "-"}, read_file(example("uncertain")));
  EXPECT_EQ(from_stdin.out, "Uncertain\n");
  // --check writes no package, so combining it with an output file or with --continue counts as
  // bad usage.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--check", "-o", (folder_ / "p.xml").string(), example("uncertain")},
           {"--check", "--continue", example("established")}}) {
    const Ending outcome = run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    // The rejected command must not have created its output file either.
    EXPECT_FALSE(fs::exists(folder_ / "p.xml"));
  }
  EXPECT_NE(run({"--help"}).out.find("--check"), std::string::npos);
}

// The starter goes to standard output or to a new file, never over anything
// already there: a document, a dangling link (not followed), a folder.
TEST_F(Cli, InitWritesTheStarterOnlyWhereNothingIsYet) {
  // This output is the reference for the runs below, which must produce the same text.
  const Ending printed = run({"--init"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.err, "");
  EXPECT_TRUE(printed.out.starts_with("<?xml")) << printed.out;
  EXPECT_EQ(run({"--init", "-"}).out, printed.out);

  const fs::path fresh = folder_ / "my-change.xml";
  const Ending written = run({"--init", fresh.string()});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(read_file(fresh), printed.out);
  // The untouched starter is itself a valid input and is classified as a new increment.
  EXPECT_EQ(run({"--check", fresh.string()}).out, "NewIncrement\n");

  const fs::path document = folder_ / "filled-in.xml";
  write_file(document, "an hour of work");
  const fs::path dangling = folder_ / "dangling.xml";
  // The link's target is never created, so a check that follows links would take the name for
  // free.
  fs::create_symlink(folder_ / "nowhere.xml", dangling);
  for (const fs::path& taken : {document, dangling, folder_}) {
    const Ending refused = run({"--init", taken.string()});
    EXPECT_EQ(refused.status, 1) << taken;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Not written: '" + taken.string() +
                               "' already exists, and --init never replaces a file.\n");
  }
  EXPECT_EQ(read_file(document), "an hour of work");
  // A write that followed the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(folder_ / "nowhere.xml"));

  // The missing parent folder is reported, not created, and with a different message from that for
  // a name already taken.
  const Ending no_folder = run({"--init", (folder_ / "missing" / "x.xml").string()});
  EXPECT_EQ(no_folder.status, 1);
  EXPECT_EQ(no_folder.err,
            "Unable to write the starter document: No such file or directory (os error 2)\n");

  // --init takes at most one destination and no other option, in whichever order they come.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--init", "a.xml", "b.xml"},
                                                                {"--init", "--check", "a.xml"},
                                                                {"--init", "-o", "a.xml"},
                                                                {"--continue", "--init"},
                                                                {"--init", "--max-input", "1"}}) {
    const Ending outcome = run(args);
    EXPECT_EQ(outcome.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fs::exists(folder_ / "a.xml"));
  }
}

TEST_F(Cli, OutputFileIsReplacedWhole) {
  const fs::path target = folder_ / "package.xml";
  // Long old content, so that writing over it without truncating would leave x's after the
  // package.
  write_file(target, std::string(100'000, 'x'));
  ::chmod(target.c_str(), 0640);
  const Ending outcome = run({"-o", target.string(), example("restore-connection")});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(read_file(target), golden("restore-connection"));
  // 0640 is read and write for the owner plus read for the group. A replacement that did not carry
  // over the old mode would show up here.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A temporary file left behind would make the count five.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 4)
      << "only package.xml and the three stream files remain";
}

TEST_F(Cli, FailedRunLeavesOutputFileAlone) {
  const fs::path target = folder_ / "package.xml";
  write_file(target, "previous package");
  // The document is refused for its content, so the earlier package must survive even though an
  // output was named.
  const Ending refused = run({"--output", target.string(), example("invalid-duplicate-id")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(read_file(target), "previous package");

  // The input is valid this time, so the failure comes from saving. With -o above and --output
  // before it, all three ways of naming the output are exercised.
  const Ending unwritable = run(
      {"--output=" + (folder_ / "no-such-folder" / "p.xml").string(), example("new-increment")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err,
            "Unable to save Onsetra package: No such file or directory (os error 2)\n");
}

}  // namespace
