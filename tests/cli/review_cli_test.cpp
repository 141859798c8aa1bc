// onsetra-cli --review as a process: what it prints for each verdict, its exit
// statuses, --json, standard input for one input, and bounded inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/spawned_process.h"
#include "support/test_folder.h"

namespace {

using onsetra::testing::ChildInput;
using onsetra::testing::Ending;
using onsetra::testing::finish_process;
using onsetra::testing::start_process;
using onsetra::testing::write_file;

// Exit status of a review that ran and ended in the verdict "rejected". It differs from 1, for
// input that cannot be read, and 2, for a wrong command line, so a script can tell them apart.
constexpr int kRejected = 4;

// GoogleTest builds a new fixture for each test, so each one has its own folder object and
// generates its own package before its body runs.
class ReviewCli : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no review runs against a package
  // that was not generated.
  void SetUp() override {
    // The package the example gives, made by the tool itself.
    const Ending made = run({"--continue", "-o", package_,
                             std::string(ONSETRA_SOURCE_DIR) + "/examples/new-increment.xml"});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // Takes args by value because the program's path is inserted in front. The stdin text is written
  // to a file before the child starts, even when it is empty, and the child is started in the test
  // folder. The call returns once the process has finished, so the caller may then reuse its input
  // files.
  Ending run(std::vector<std::string> args, std::string_view stdin_text = "") {
    args.insert(args.begin(), ONSETRA_CLI);
    const ChildInput input{.path = folder_.path_of("stdin")};
    write_file(input.path, stdin_text);
    return finish_process(start_process(std::move(args), folder_.path(), input), folder_.path());
  }

  // Returns the path so that a call can stand directly in an argument list. Rows that are reviewed
  // one by one may share a name such as report.md; rows built together before the first run need
  // different names, or a later text would take the place of an earlier one.
  std::string file(std::string_view name, std::string_view text) {
    std::string path = folder_.path_of(name);
    write_file(path, text);
    return path;
  }

  // Must stay declared before package_, whose initialiser calls folder_; members are initialised
  // in order of declaration.
  const onsetra::testing::TestFolder folder_{"onsetra-review-cli-test"};
  const std::string package_ = folder_.path_of("package.xml");
};

// Uses bold field names, a list item in backticks and "none" as the blocker, all of which the
// review has to read through. It reports one path, so any second path in a list of changes is
// unreported.
constexpr std::string_view kGoodReport =
    "Implemented.\n\n**STATUS:** PASS\n**CHANGED:**\n- `web/src/reports/ExportCsv.tsx`\n"
    "**VERIFIED:** npm test\n**BLOCKER:** none\n";

TEST_F(ReviewCli, PrintsTheFindingsAndTheVerdictWithTheirExitStatus) {
  struct Row {
    std::string report;
    std::string changed;
    int status;
    std::string out;
  };
  // The first two rows give the same verdict for Markdown and JSON, where the folder
  // web/src/reports/ covers the file below it. In the third, package.json is reported but lies
  // outside the named locations: one warning, still status 0. In the fourth, the extra
  // api/reports.ts is both unreported and protected, so one path yields two errors and status 4.
  // The last has no field line at all and yields a single error.
  const Row rows[] = {
      {std::string(kGoodReport), "web/src/reports/ExportCsv.tsx\n", 0, "verdict: accepted\n"},
      {R"({"status":"PASS","changed":["web/src/reports/"],"verified":"npm test","blocker":""})",
       "web/src/reports/ExportCsv.tsx\n", 0, "verdict: accepted\n"},
      {"STATUS: PASS\nCHANGED: web/src/reports/ExportCsv.tsx, package.json\nVERIFIED: npm test\n"
       "BLOCKER:\n",
       "web/src/reports/ExportCsv.tsx\npackage.json\n", 0,
       "warning outside-named-locations: package.json lies outside every location the package "
       "names.\nverdict: accepted_with_warnings (1 warning)\n"},
      {std::string(kGoodReport), "web/src/reports/ExportCsv.tsx\nweb/src/api/reports.ts\n",
       kRejected,
       "error unreported-change: web/src/api/reports.ts changed, but CHANGED does not list it.\n"
       "error protected-asset-changed: web/src/api/reports.ts changed at the location of E2 "
       "(web/src/api/reports.ts, WORKING): established, so the forbidden scope protects it; only "
       "target fact E3 may change.\nverdict: rejected (2 errors, 0 warnings)\n"},
      {"The work is done.", "", kRejected,
       "error no-report: No completion report: no line starts with STATUS:, CHANGED:, "
       "VERIFIED: or BLOCKER:.\nverdict: rejected (1 error, 0 warnings)\n"},
  };
  for (const Row& row : rows) {
    const Ending ending = run({"--review", package_, file("report.md", row.report), "--changed",
                               file("changed.txt", row.changed)});
    EXPECT_EQ(ending.status, row.status) << row.report;
    EXPECT_EQ(ending.out, row.out) << row.report;
    // Findings belong to standard output even when the report is rejected; standard error stays
    // empty.
    EXPECT_EQ(ending.err, "");
  }
}

TEST_F(ReviewCli, JsonIsOneObjectWithTheReportAndFindings) {
  // No --changed is given, so both findings come from the report alone: STOP with an empty blocker
  // is an error, and STOP with a changed path is a warning.
  const Ending ending =
      run({"--review", package_,
           file("report.json", R"({"status":"STOP","changed":["web/src/reports/x.ts"],)"
                               R"("verified":"","blocker":""})"),
           "--json"});
  EXPECT_EQ(ending.status, kRejected);
  EXPECT_EQ(ending.err, "");
  // Checked before parsing, which throws on text that is not JSON, and pins the line feed that
  // closes the output.
  ASSERT_TRUE(ending.out.ends_with("}\n"));
  const auto json = nlohmann::json::parse(ending.out);
  EXPECT_EQ(json["verdict"], "rejected");
  // Compares parsed values, so the order of keys and the white space do not matter.
  EXPECT_EQ(json["report"],
            nlohmann::json::parse(R"({"status":"STOP","changed":["web/src/reports/x.ts"],
                                                     "verified":"","blocker":""})"));
  // The size must hold before the indexing below: reading past the end of a const JSON array is
  // undefined.
  ASSERT_EQ(json["findings"].size(), 2U);
  EXPECT_EQ(json["findings"][0]["code"], "blocker-missing");
  EXPECT_EQ(json["findings"][0]["severity"], "error");
  EXPECT_EQ(json["findings"][1]["code"], "stopped-with-changes");
  EXPECT_EQ(json["findings"][1]["severity"], "warning");
}

TEST_F(ReviewCli, ReadsOneInputFromStandardInput) {
  const std::string report = file("report.md", kGoodReport);
  // git diff --name-only -z.
  const std::string nul_separated("web/src/reports/ExportCsv.tsx\0", 30);
  // The path has 29 characters and the NUL makes 30. The explicit length keeps that last byte,
  // which a string built from the bare literal would lose. "-" here stands for the list of
  // changes; the next two runs use it for the report and then the package.
  Ending ending = run({"--review", package_, report, "--changed", "-"}, nul_separated);
  EXPECT_EQ(ending.status, 0) << ending.out;
  EXPECT_EQ(ending.out, "verdict: accepted\n");
  ending = run({"--review", package_, "-"}, kGoodReport);
  EXPECT_EQ(ending.out, "verdict: accepted\n");
  ending = run({"--review", "-", report}, onsetra::testing::read_file(package_));
  EXPECT_EQ(ending.out, "verdict: accepted\n");
}

TEST_F(ReviewCli, RefusesWhatItCannotReadWithStatusOne) {
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string report = file("report.md", kGoodReport);
  // The first row passes the report as the package, so parsing fails at its first character. The
  // byte E9 ends the Latin-1 text without the continuation bytes UTF-8 requires. With --max-input
  // 1 the limit is 1 MiB, or 1048576 bytes, and the big files hold 1048577, one too many. The last
  // row has a readable package and report, so the list of changes is what fails.
  const Row rows[] = {
      {{"--review", report, report}, "Not an Onsetra package: syntax error at line 1, column 1.\n"},
      {{"--review", package_, folder_.path_of("missing.md")},
       "Unable to read the report: No such file or directory (os error 2)\n"},
      {{"--review", package_, file("latin1.md", "STATUS: PASS caf\xe9")},
       "Unable to read the report: stream did not contain valid UTF-8\n"},
      {{"--max-input", "1", "--review", package_, file("big.md", std::string((1 << 20) + 1, 'x'))},
       "Unable to read the report: input is larger than the limit of 1 MiB\n"},
      {{"--max-input", "1", "--review", package_, report, "--changed",
        file("big.txt", std::string((1 << 20) + 1, 'a'))},
       "Unable to read the changed paths: input is larger than the limit of 1 MiB\n"},
  };
  for (const Row& row : rows) {
    const Ending ending = run(row.args);
    EXPECT_EQ(ending.status, 1) << row.err;
    // The whole message is compared, as it must name which input failed; the empty output shows
    // that no verdict was printed.
    EXPECT_EQ(ending.err, row.err);
    EXPECT_EQ(ending.out, "");
  }
}

TEST_F(ReviewCli, UsageErrorsExitTwo) {
  // The rows cover a missing or surplus operand, standard input claimed twice, --json or --changed
  // without --review, and --review joined with --check, -o or --continue. Names such as "a" and
  // "r" are never created: status 2 instead of 1 shows that the command line is judged before
  // those files are read.
  const std::vector<std::vector<std::string>> rows = {
      {"--review", package_},
      {"--review", package_, "a", "b"},
      {"--review", "-", "-"},
      {"--review", package_, "-", "--changed", "-"},
      {"--json", package_},
      {"--changed", "x", package_},
      {"--review", "--check", package_, "r"},
      {"--review", "-o", "out", package_, "r"},
      {"--review", "--continue", package_, "r"},
  };
  for (const auto& args : rows) {
    const Ending ending = run(args);
    EXPECT_EQ(ending.status, 2) << ::testing::PrintToString(args);
    // Only the prefix is pinned, so the wording of a usage message can change without touching
    // this test.
    EXPECT_TRUE(ending.err.starts_with("onsetra-cli: ")) << ending.err;
    EXPECT_EQ(ending.out, "");
  }
}

}  // namespace
