// The review of a completion report: the package read back, the report found
// in what the executor wrote, changed paths matched to asset locations, and
// one row per rule with a report that passes it and one that fails it,
// against the packages the four examples give.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <variant>

#include "core/changed_paths.h"
#include "core/completion_review.h"
#include "core/package_pipeline.h"
#include "core/path_cover.h"
#include "core/review_json.h"
#include "support/file_text.h"

namespace onsetra {
namespace {

using onsetra::testing::read_file;

// The package an example gives, established included.
std::string example_package(const std::string& name) {
  // The override is on because an established fact would otherwise end without a package. For any
  // other result the returned text has the wrong root element, so the calling test fails on a
  // refused package instead of on an exception from std::get.
  const std::string input =
      read_file(std::string(ONSETRA_SOURCE_DIR) + "/examples/" + name + ".xml");
  const PipelineResult result = run_pipeline(input, /*user_override=*/true);
  if (!std::holds_alternative<PackageReady>(result)) return "<no-package/>";
  return std::get<PackageReady>(result).package_text;
}

// `text` with the first `from` replaced by `to`; a marker no test expects when
// `from` is absent.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "<fixture-error/>";
  return text.replace(at, from.size(), to);
}

// Writes the four labels in the order the reader demands. An empty argument leaves the label with
// no value, which is how the rows below say "nothing changed" or "no blocker".
std::string report_text(std::string_view status, std::string_view changed,
                        std::string_view verified, std::string_view blocker) {
  return "STATUS: " + std::string(status) + "\nCHANGED: " + std::string(changed) +
         "\nVERIFIED: " + std::string(verified) + "\nBLOCKER: " + std::string(blocker) + "\n";
}

// Keeps order and repeats, so comparing the result with a list also checks how many findings there
// are and which comes first.
std::vector<std::string> codes_of(const std::vector<ReviewFinding>& findings) {
  std::vector<std::string> codes;
  codes.reserve(findings.size());
  for (const ReviewFinding& finding : findings) codes.emplace_back(finding.code);
  return codes;
}

// ---- Reading the package back ----

TEST(PackageReading, ReadsTheFourExamplePackages) {
  struct Row {
    const char* name;
    EvidenceClassification classification;
    // Empty for the established example, whose package names no target fact.
    const char* target;
    std::size_t assets;
  };
  for (const Row& row :
       {Row{"new-increment", EvidenceClassification::NewIncrement, "E3", 3},
        Row{"restore-connection", EvidenceClassification::RestoreConnection, "E2", 2},
        Row{"uncertain", EvidenceClassification::Uncertain, "E2", 2},
        Row{"established", EvidenceClassification::Established, "", 2}}) {
    // The example runs through the whole pipeline first, so this also checks that what the
    // pipeline writes is what the review can read.
    const auto package = read_package_for_review(example_package(row.name));
    ASSERT_TRUE(package) << row.name << ": " << package.error();
    EXPECT_EQ(package->classification, row.classification) << row.name;
    EXPECT_EQ(package->target_id, row.target) << row.name;
    EXPECT_EQ(package->assets.size(), row.assets) << row.name;
  }
  const auto package = read_package_for_review(example_package("new-increment"));
  ASSERT_TRUE(package);
  // Assets keep the order of the package, so index 2 is the third asset line. It is the target E3,
  // the one that is NOT_PRESENT and is to be built.
  EXPECT_EQ(package->assets[2],
            (PackageAsset{"E3", "CSV export of report tables", "NOT_PRESENT", "web/src/reports/"}));
}

TEST(PackageReading, RefusesWhatItCannotReadWithTheReason) {
  const std::string base = example_package("new-increment");
  struct Row {
    std::string text;
    // Compared in full, so a change to the wording of a refusal has to be made here too.
    const char* message;
  };
  // Most rows start from a good package and put in one fault, so the reader has to get past its
  // earlier checks to reach the one named. The row with <task> renames both the start and the end
  // tag to stay well formed; the last row renames only a start tag and so ends in a syntax error
  // with its position. Assets are counted from 1 in the messages. The edited texts must stand in
  // the example word for word, or replaced returns its marker and the message no longer matches.
  const Row rows[] = {
      {"not xml", "Not an Onsetra package: syntax error at line 1, column 1."},
      {"<onsetra_input version=\"1.2\"/>",
       "Not an Onsetra package: the root element is <onsetra_input>, not <onsetra_package>."},
      {replaced(base, "version=\"1.0\">", "version=\"2.0\">"),
       "Not an Onsetra package: it is version '2.0', not 1.0."},
      {replaced(base, " version=\"1.0\">", ">"),
       "Not an Onsetra package: <onsetra_package> has no version."},
      {replaced(base,
                "  <completion_report>STATUS: PASS | STOP | FAIL\nCHANGED:\nVERIFIED:\nBLOCKER:</"
                "completion_report>\n",
                ""),
       "Not an Onsetra package: <completion_report> is missing."},
      {replaced(replaced(base, "<work_unit>", "<task>"), "</work_unit>", "</task>"),
       "Not an Onsetra package: <task> stands where <work_unit> belongs."},
      {replaced(base, "</onsetra_package>", "<extra/></onsetra_package>"),
       "Not an Onsetra package: unexpected element <extra> after <completion_report>."},
      {replaced(base, "| state=WORKING | location=web/src/api/reports.ts",
                "at web/src/api/reports.ts"),
       "Not an Onsetra package: asset 2 is not a line '{id}: {subject} | state={state} | "
       "location={location}'."},
      {replaced(base, "state=NOT_PRESENT", "state=MISSING"),
       "Not an Onsetra package: asset 3 is not a line '{id}: {subject} | state={state} | "
       "location={location}'."},
      {replaced(base, "<asset>E2:", "<asset>E1:"),
       "Not an Onsetra package: asset E1 is listed twice."},
      {replaced(base, "target fact E3.", "target fact E9."),
       "Not an Onsetra package: its target fact E9 is not among its relevant assets."},
      {replaced(base, "Implement only", "Build"),
       "Not an Onsetra package: its <allowed_scope> is not one Onsetra writes."},
      {replaced(base, "<asset>E1", "<item>E1"),
       "Not an Onsetra package: mismatched tag at line 8, column 98."},
  };
  for (const Row& row : rows) {
    const auto package = read_package_for_review(row.text);
    ASSERT_FALSE(package) << row.message;
    EXPECT_EQ(package.error(), row.message);
  }
}

TEST(PackageReading, AcceptsEditsToWhatTheReviewDoesNotRead) {
  const std::string base = example_package("new-increment");
  // An extra constraint, a reworded check and an XML comment must not stop the review. A missing
  // marker can't slip through: replaced would then return a text with a foreign root element,
  // which is refused.
  for (const std::string& text :
       {replaced(base, "  </constraints>",
                 "    <constraint>A person added this.</constraint>\n  </constraints>"),
        replaced(base, "Verify that", "Check that"),
        replaced(base, "<objective>", "<!-- kept --><objective>")}) {
    EXPECT_TRUE(read_package_for_review(text)) << text;
  }
}

TEST(PackageReading, SplitsAssetLinesAtTheLastStateAndLocation) {
  // The subject may itself contain the separators. Splitting at the last ones gives the location
  // src/a.c and the state EXISTS, and leaves "A | state=WORKING | location=x" as the subject;
  // splitting at the first ones would give the wrong state.
  const auto asset =
      parse_asset_line("E7: A | state=WORKING | location=x | state=EXISTS | location=src/a.c");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->subject, "A | state=WORKING | location=x");
  EXPECT_EQ(asset->state, "EXISTS");
  EXPECT_EQ(asset->location, "src/a.c");
  // An empty location, an id that doesn't begin with E and an empty line are each refused, not
  // returned as an asset with gaps.
  EXPECT_FALSE(parse_asset_line("E7: A | state=WORKING | location="));
  EXPECT_FALSE(parse_asset_line("X7: A | state=WORKING | location=a"));
  EXPECT_FALSE(parse_asset_line(""));
}

// ---- Reading the report ----

TEST(CompletionReport, FindsTheLastBlockInWhatTheExecutorWrote) {
  struct Row {
    std::string text;
    CompletionReport report;
  };
  // Words for nothing, such as "none", "n/a" and "-", are read as empty. Markup goes only from the
  // ends of a value: "ran *make test*" keeps its inner asterisk. Paths stay as written, so
  // "./src/b.c" keeps its prefix until paths are compared. A continuation line joins the blocker
  // with a newline, while a blank line ends it. The string with the NUL byte is built with its
  // length, 5, because it would otherwise stop after "a".
  const Row rows[] = {
      {report_text("PASS", "a.c", "make test", "none"), {"PASS", {"a.c"}, "make test", "", 1}},
      // Prose, a fence, emphasis, bullets, backticks, other letter cases.
      {"I did it.\n\n```text\n**STATUS:** `PASS`\n**Changed:**\n- `src/a.c` (new)\n* ./src/b.c\n"
       "__VERIFIED__: ran *make test*\nblocker: N/A\n```\nThanks!\n",
       {"PASS", {"src/a.c", "./src/b.c"}, "ran *make test", "", 4}},
      // Windows line ends, commas, continuation lines.
      {"STATUS: STOP\r\nCHANGED: a.c, b.c,\r\n  c.c\r\nVERIFIED: -\r\nBLOCKER: the API key\r\n"
       "  is missing\r\n",
       {"STOP", {"a.c", "b.c", "c.c"}, "", "the API key\n  is missing", 1}},
      // The skeleton echoed first, the filled report last.
      {"STATUS: PASS | STOP | FAIL\nCHANGED:\nVERIFIED:\nBLOCKER:\n\n" +
           report_text("FAIL", "None", "n/a", "tests fail"),
       {"FAIL", {}, "", "tests fail", 6}},
      // Prose after the report is not its blocker.
      {report_text("PASS", "a.c", "ok", "none") + "\nLet me know if you need more.\n",
       {"PASS", {"a.c"}, "ok", "", 1}},
      // A NUL byte and bytes that are not UTF-8 are values like any other.
      {report_text("PASS", std::string("a\0b.c", 5), "ok \xff", ""),
       {"PASS", {std::string("a\0b.c", 5)}, "ok \xff", "", 1}},
  };
  for (const Row& row : rows) {
    const ReportReading reading = read_completion_report(row.text);
    // Has to be an ASSERT, since the next line dereferences the report.
    ASSERT_TRUE(reading.report) << row.text;
    EXPECT_EQ(*reading.report, row.report) << row.text;
    EXPECT_TRUE(reading.findings.empty()) << row.text;
  }
}

TEST(CompletionReport, SaysWhatIsWrongWithItsForm) {
  struct Row {
    std::string text;
    // One finding per fault. Text without any label is no-report, but once some labels are found
    // the missing one is named instead, even when it is STATUS.
    std::vector<std::string> codes;
  };
  const Row rows[] = {
      {"", {"no-report"}},
      {"All done, nothing to report.", {"no-report"}},
      {"STATUS: PASS\nCHANGED: a\nVERIFIED: b\n", {"label-missing"}},
      {"STATUS: PASS\nCHANGED: a\nCHANGED: b\nVERIFIED: b\nBLOCKER:\n", {"label-repeated"}},
      {"STATUS: PASS\nVERIFIED: b\nCHANGED: a\nBLOCKER:\n", {"label-out-of-order"}},
      {"CHANGED: a\nVERIFIED: b\nBLOCKER:\n", {"label-missing"}},
      // A status without its colon is no label.
      {"STATUS PASS\nCHANGED: a\nVERIFIED: b\nBLOCKER:\n", {"label-missing"}},
  };
  for (const Row& row : rows) {
    const ReportReading reading = read_completion_report(row.text);
    // A faulty form gives findings and no report at all, so no half-read values can reach the
    // rules.
    EXPECT_FALSE(reading.report) << row.text;
    EXPECT_EQ(codes_of(reading.findings), row.codes) << row.text;
  }
  const ReportReading repeated =
      read_completion_report("STATUS: PASS\nCHANGED: a\nCHANGED: b\nVERIFIED: b\nBLOCKER:\n");
  ASSERT_EQ(repeated.findings.size(), 1U);
  EXPECT_EQ(repeated.findings[0].message,
            "The report repeats CHANGED: on line 3 (first on line 2).");
}

TEST(CompletionReport, ReadsTheSchemasJsonObject) {
  const ReportReading good = read_report_object_text(
      R"({"status":"PASS","changed":["a.c"," ./b/ "],"verified":"make test","blocker":"none"})");
  ASSERT_TRUE(good.report);
  // The object goes through the same clean-up as the text form: " ./b/ " loses its spaces but
  // keeps "./", and "none" becomes an empty blocker. The line is 0 because an object has no STATUS
  // line.
  EXPECT_EQ(*good.report, (CompletionReport{"PASS", {"a.c", "./b/"}, "make test", "", 0}));
  struct Row {
    std::string text;
    // Every fault in the object is reported, not just the first. The second row has two, a changed
    // that is not an array and a missing blocker; the third has four values of the wrong type.
    // Text that doesn't parse counts once, and so do the 100,000 open brackets, which must end in
    // a finding and not exhaust the stack.
    std::size_t faults;
  };
  const Row rows[] = {
      {R"({"status":"PASS","changed":[],"verified":"x","blocker":"","extra":1})", 1},
      {R"({"status":"PASS","changed":"a.c","verified":"x"})", 2},
      {R"({"status":1,"changed":[1],"verified":null,"blocker":[]})", 4},
      {R"({"status":"PASS")", 1},
      {"[" + std::string(100000, '[') + "]", 1},
      {"{" + std::string(100000, '[') + "}", 1},
  };
  for (const Row& row : rows) {
    const ReportReading reading = read_report_object_text(row.text);
    // Only the first 80 characters are shown, as two of the texts are over 100,000 long.
    EXPECT_FALSE(reading.report) << row.text.substr(0, 80);
    EXPECT_EQ(reading.findings.size(), row.faults) << row.text.substr(0, 80);
    for (const ReviewFinding& finding : reading.findings)
      EXPECT_EQ(finding.code, "report-object-invalid");
  }
  // A key is shown on one line, however it is written.
  const ReportReading odd_key =
      read_report_object_text(R"({"st\nus":"PASS","changed":[],"verified":"x","blocker":""})");
  // The raw string holds a JSON escape, so the key contains a real newline and is shown as
  // 'st?us'. The second finding comes from status itself, which is now missing.
  ASSERT_EQ(odd_key.findings.size(), 2U);
  EXPECT_EQ(odd_key.findings[0].message,
            "The report object has the key 'st?us'; it takes only status, changed, verified and "
            "blocker.");
  // White space before the opening brace is allowed, but a brace further on doesn't make the text
  // an object.
  EXPECT_TRUE(is_report_object_text("\n  {\"status\":\"PASS\"}"));
  EXPECT_FALSE(is_report_object_text("STATUS: {PASS}"));
}

// ---- Paths ----

TEST(ChangedPaths, ReadsGitsNameOnlyOutput) {
  // Both kinds of line end are accepted, and the empty line at the end gives no path.
  EXPECT_EQ(parse_changed_paths("a.c\r\nsrc/b.c\n\n"),
            (std::vector<std::string>{"a.c", "src/b.c"}));
  // The length 16 covers both NUL bytes: 5 for "a b.c", 1, 9 for the second path, 1. In
  // NUL-separated output the quotes belong to the name and are not decoded.
  EXPECT_EQ(parse_changed_paths(std::string("a b.c\0src/\"q\".c\0", 16)),
            (std::vector<std::string>{"a b.c", "src/\"q\".c"}));
  // In line output git puts quotes around unusual names and writes bytes in octal: \303\251
  // becomes the bytes C3 A9.
  EXPECT_EQ(parse_changed_paths("\"caf\\303\\251 \\\"x\\\".c\"\n"),
            (std::vector<std::string>{"caf\xc3\xa9 \"x\".c"}));
  // Quoting that is not git's stays as written.
  EXPECT_EQ(parse_changed_paths("\"bad\\q\"\n"), (std::vector<std::string>{"\"bad\\q\""}));
  EXPECT_TRUE(parse_changed_paths("").empty());
}

TEST(PathCover, NormalizesAndCoversAtSlashBoundaries) {
  // Every leading "./" and every trailing slash goes, so spellings of one path compare equal; "./"
  // alone leaves the empty string.
  EXPECT_EQ(normalized_path("./src/"), "src");
  EXPECT_EQ(normalized_path("././a//"), "a");
  EXPECT_EQ(normalized_path("./"), "");
  EXPECT_TRUE(covers("src", "src/a.c"));
  EXPECT_TRUE(covers("src", "src"));
  // A common prefix isn't enough: after the folder the path must end or go on with a slash.
  EXPECT_FALSE(covers("src", "src-old/a.c"));
  EXPECT_FALSE(covers("src/a", "src/a.c"));
  // Spaces around a location don't matter, but prose and a URL are not paths. Assets may be
  // located by either, so the review has to tell them apart.
  EXPECT_TRUE(is_path_location(" web/src/ "));
  EXPECT_FALSE(is_path_location("the reports page"));
  EXPECT_FALSE(is_path_location("https://example.com/x"));
}

TEST(PathCover, TheMostSpecificFolderCoversEachPath) {
  // The duplicate "web/src" at index 4 is there on purpose: "web/src/b.ts" has to give index 1,
  // the first of the equals.
  const std::vector<std::string_view> folders = {"web", "web/src", "web/src/a.ts", "web/src-old",
                                                 "web/src"};
  const std::vector<std::string_view> paths = {"web/src/a.ts",      "web/src/b.ts", "web/src-old/x",
                                               "web/srcx",          "web",          "other",
                                               "web/src/a.ts/inner"};
  // The longest cover wins: "web/src/a.ts" gives 2 and not 1 or 0. "web/srcx" falls back to "web"
  // at 0, because "web/src" doesn't end at a slash there, and "other" has no cover.
  EXPECT_EQ(nearest_covers(folders, paths), (std::vector<std::size_t>{2, 1, 3, 0, 0, kNoCover, 2}));
  std::vector<std::string_view> sorted = {"b/c", "a/x", "a-b"};
  // The list is put into path_order before covers_any is asked. In plain byte order '-' comes
  // before '/', so "a-b" would stand between "a" and "a/x".
  std::ranges::sort(sorted, path_order);
  EXPECT_TRUE(covers_any(sorted, "a"));
  EXPECT_TRUE(covers_any(sorted, "a-b"));
  // The question is whether the folder covers a listed path, not the reverse: "b/c" is listed, but
  // nothing at or below "b/c/d" is.
  EXPECT_FALSE(covers_any(sorted, "b/c/d"));
  EXPECT_FALSE(covers_any(sorted, "c"));
}

// ---- The rules, one row per rule: a report that passes it, one that fails it ----

struct RuleRow {
  // Only a label for failure messages, with an optional note after a colon; the codes below are
  // what is compared.
  const char* rule;
  const char* package;  // the example's name
  std::string report;
  // nullopt means that no list of changed paths was given, so the review has only the report's
  // claims. An empty list is a statement of its own: nothing changed.
  std::optional<std::vector<std::string>> changed;
  std::vector<std::string> codes;                                       // every finding, in order
  // Pairs of old and new text, which make cases that no example contains, such as a second asset
  // that is NOT_PRESENT.
  std::vector<std::pair<std::string, std::string>> package_edits = {};  // applied to the package
};

std::string edited_package(const RuleRow& row) {
  std::string text = example_package(row.package);
  // Each edit works on the result of the one before. If its text is absent, the marker from
  // replaced takes the package's place, and the row fails because the package can't be read.
  for (const auto& [from, to] : row.package_edits) text = replaced(text, from, to);
  return text;
}

using Paths = std::vector<std::string>;
// Must stand above kRuleRows, which copies it: objects in one source file are initialized from top
// to bottom. The path lies in the folder of E3, the target of new-increment.
const std::string kCleanPass =
    report_text("PASS", "web/src/reports/ExportCsv.tsx", "npm test", "none");

// A row lists every finding it gives, side effects included: the uncertain row with an unreported
// path expects unreported-change first and then change-while-uncertain. Examples are chosen so
// that no other rule speaks up. ReportTable.tsx lies below the target's folder web/src/reports/
// and is still protected, since a more specific location decides. With one location turned into
// prose and the other into a URL, no path is left to be outside of, so that row expects nothing.
const RuleRow kRuleRows[] = {
    // Reading the report.
    {"no-report", "new-increment", kCleanPass, std::nullopt, {}},
    {"no-report", "new-increment", "Done, all good.", std::nullopt, {"no-report"}},
    {"status-invalid",
     "new-increment",
     report_text("pass", "web/src/reports/x.ts", "ok", ""),
     std::nullopt,
     {}},
    {"status-invalid",
     "new-increment",
     report_text("PASS | STOP | FAIL", "", "", ""),
     std::nullopt,
     {"status-invalid"}},
    // The status against the other fields.
    {"pass-without-verification",
     "restore-connection",
     report_text("PASS", "ops/backup/upload.sh", "upload ran against a test bucket", ""),
     std::nullopt,
     {}},
    {"pass-without-verification",
     "restore-connection",
     report_text("PASS", "ops/backup/upload.sh", "none", ""),
     std::nullopt,
     {"pass-without-verification"}},
    {"pass-with-blocker",
     "restore-connection",
     report_text("PASS", "ops/backup/upload.sh", "ok", "n/a"),
     std::nullopt,
     {}},
    {"pass-with-blocker",
     "restore-connection",
     report_text("PASS", "ops/backup/upload.sh", "ok", "bucket unreachable"),
     std::nullopt,
     {"pass-with-blocker"}},
    {"blocker-missing",
     "restore-connection",
     report_text("STOP", "", "", "no credentials"),
     std::nullopt,
     {}},
    {"blocker-missing",
     "restore-connection",
     report_text("FAIL", "", "", "none"),
     std::nullopt,
     {"blocker-missing"}},
    {"stopped-with-changes",
     "uncertain",
     report_text("STOP", "", "", "cache format unknown"),
     Paths{},
     {}},
    {"stopped-with-changes",
     "restore-connection",
     report_text("STOP", "ops/backup/upload.sh", "", "no credentials"),
     std::nullopt,
     {"stopped-with-changes"}},
    // The claims against the changed paths.
    {"unreported-change", "new-increment", kCleanPass, Paths{"web/src/reports/ExportCsv.tsx"}, {}},
    {"unreported-change",
     "new-increment",
     kCleanPass,
     Paths{"web/src/reports/ExportCsv.tsx", "web/src/reports/csv.ts"},
     {"unreported-change"}},
    {"unreported-change: a listed folder covers its paths",
     "new-increment",
     report_text("PASS", "`./web/src/reports/`", "npm test", ""),
     Paths{"web/src/reports/ExportCsv.tsx", "web/src/reports/csv.ts"},
     {}},
    {"claimed-change-not-found",
     "new-increment",
     report_text("PASS", "web/src/reports/ExportCsv.tsx, web/src/reports/csv.ts", "npm test", ""),
     Paths{"web/src/reports/ExportCsv.tsx"},
     {"claimed-change-not-found"}},
    // The changes against the package.
    {"change-while-uncertain",
     "uncertain",
     report_text("PASS", "none", "read offline_cache.ts: it persists nothing", ""),
     Paths{},
     {}},
    {"change-while-uncertain",
     "uncertain",
     report_text("PASS", "app/storage/offline_cache.ts", "added a probe", ""),
     std::nullopt,
     {"change-while-uncertain"}},
    {"change-while-uncertain: a change found but not reported counts",
     "uncertain",
     report_text("PASS", "", "looked", ""),
     Paths{"app/storage/offline_cache.ts"},
     {"unreported-change", "change-while-uncertain"}},
    {"protected-asset-changed",
     "restore-connection",
     report_text("PASS", "ops/backup/upload.sh", "ok", ""),
     Paths{"ops/backup/upload.sh"},
     {}},
    {"protected-asset-changed",
     "restore-connection",
     report_text("PASS", "ops/backup/upload.sh, ops/backup/dump.sh", "ok", ""),
     Paths{"ops/backup/upload.sh", "ops/backup/dump.sh"},
     {"protected-asset-changed"}},
    {"protected-asset-changed: the most specific location decides",
     "new-increment",
     report_text("PASS", "web/src/reports/ReportTable.tsx", "ok", ""),
     std::nullopt,
     {"protected-asset-changed"}},
    {"protected-asset-changed: EXISTS protects whatever the fact's type",
     "new-increment",
     report_text("PASS", "web/src/api/reports.ts, web/src/reports/x.ts", "ok", ""),
     std::nullopt,
     {"protected-asset-changed"},
     {{"state=WORKING | location=web/src/api", "state=EXISTS | location=web/src/api"}}},
    {"established-asset-changed",
     "established",
     report_text("PASS", "", "no change needed", ""),
     Paths{},
     {}},
    {"established-asset-changed",
     "established",
     report_text("PASS", "server/auth/reset_controller.py", "reset mail arrives", ""),
     Paths{"server/auth/reset_controller.py"},
     {"established-asset-changed"}},
    {"other-asset-changed",
     "restore-connection",
     report_text("PASS", "ops/backup/upload.sh", "ok", ""),
     std::nullopt,
     {},
     {{"state=WORKING | location=ops/backup/dump.sh",
       "state=NOT_PRESENT | location=ops/backup/dump.sh"}}},
    {"other-asset-changed",
     "restore-connection",
     report_text("PASS", "ops/backup/upload.sh, ops/backup/dump.sh", "ok", ""),
     std::nullopt,
     {"other-asset-changed"},
     {{"state=WORKING | location=ops/backup/dump.sh",
       "state=NOT_PRESENT | location=ops/backup/dump.sh"}}},
    {"outside-named-locations",
     "new-increment",
     report_text("PASS", "web/src/reports/ExportCsv.tsx", "ok", ""),
     std::nullopt,
     {}},
    {"outside-named-locations",
     "new-increment",
     report_text("PASS", "web/src/reports/ExportCsv.tsx, package.json", "ok", ""),
     std::nullopt,
     {"outside-named-locations"}},
    {"outside-named-locations: only where some location is a path",
     "restore-connection",
     report_text("PASS", "ops/cron/backup.timer", "ok", ""),
     std::nullopt,
     {},
     {{"location=ops/backup/dump.sh", "location=the nightly job"},
      {"location=ops/backup/upload.sh", "location=https://ops.example.com/upload"}}},
    {"pass-without-changes", "new-increment", kCleanPass, std::nullopt, {}},
    {"pass-without-changes",
     "new-increment",
     report_text("PASS", "none", "npm test", ""),
     std::nullopt,
     {"pass-without-changes"}},
    {"pass-without-changes: the tree's word decides",
     "restore-connection",
     report_text("PASS", "", "ok", ""),
     Paths{},
     {"pass-without-changes"}},
};

class ReviewRule : public ::testing::TestWithParam<RuleRow> {};

// Takes the whole way from example to verdict: edit the package, read the report, then review both
// against the changed paths. An unreadable report still goes in, and its own findings come out in
// the result.
TEST_P(ReviewRule, GivesExactlyTheExpectedFindings) {
  const RuleRow& row = GetParam();
  const auto result =
      review_completion(edited_package(row), read_completion_report(row.report), row.changed);
  // A failed result means that the package could not be read, not that the report was rejected;
  // rejection is a verdict inside a good result.
  ASSERT_TRUE(result) << row.rule << ": " << result.error();
  EXPECT_EQ(codes_of(result->findings), row.codes) << row.rule << "\n" << row.report;
  // A single Error is enough to reject, however many warnings stand beside it.
  const bool error = std::ranges::any_of(result->findings, [](const ReviewFinding& f) {
    return f.severity == FindingSeverity::Error;
  });
  // The verdict follows from the findings alone: none gives Accepted, warnings only give
  // AcceptedWithWarnings, and any Error gives Rejected.
  EXPECT_EQ(result->verdict, row.codes.empty() ? ReviewVerdict::Accepted
                             : error           ? ReviewVerdict::Rejected
                                               : ReviewVerdict::AcceptedWithWarnings)
      << row.rule;
}

// The cases are named by their index in kRuleRows, which is why the checks above print the rule as
// well.
INSTANTIATE_TEST_SUITE_P(OnePassingAndOneFailingReportPerRule, ReviewRule,
                         ::testing::ValuesIn(kRuleRows));

// Guards the table itself: a code that no row expects has no test showing that its rule can fire.
// It reads only the expected codes; that they really occur is checked by ReviewRule.
TEST(ReviewRules, EveryCodeHasAFailingRow) {
  std::map<std::string, bool> failed;
  for (const RuleRow& row : kRuleRows) {
    for (const std::string& code : row.codes) failed[code] = true;
  }
  // Kept by hand, so a new rule's code has to be added here as well as to the table. Codes for the
  // form of a report, such as label-missing, are checked by the CompletionReport tests.
  for (const std::string_view code :
       {review_codes::kNoReport, review_codes::kStatusInvalid,
        review_codes::kPassWithoutVerification, review_codes::kPassWithBlocker,
        review_codes::kBlockerMissing, review_codes::kStoppedWithChanges,
        review_codes::kUnreportedChange, review_codes::kClaimedChangeNotFound,
        review_codes::kChangeWhileUncertain, review_codes::kProtectedAssetChanged,
        review_codes::kEstablishedAssetChanged, review_codes::kOtherAssetChanged,
        review_codes::kOutsideNamedLocations, review_codes::kPassWithoutChanges}) {
    // operator[] inserts false for a code that was never seen, so a missing row shows up as a
    // failed check with the code's name.
    EXPECT_TRUE(failed[std::string(code)]) << code;
  }
}

TEST(ReviewRules, FindingsNameTheirPathAndFact) {
  // "./ops/backup/upload.sh" counts as reported although the report leaves out the "./". That
  // leaves dump.sh, which breaks two rules at once: it is not reported, and it belongs to E1.
  const auto result = review_completion(
      example_package("restore-connection"),
      read_completion_report(report_text("PASS", "ops/backup/upload.sh", "ok", "")),
      Paths{"./ops/backup/upload.sh", "ops/backup/dump.sh"});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->findings.size(), 2U);
  // Compares the whole finding. The last two values are the path and the fact, and the fact is
  // empty because an unreported change is about the report and not about an asset.
  EXPECT_EQ(result->findings[0],
            (ReviewFinding{review_codes::kUnreportedChange, FindingSeverity::Error,
                           "ops/backup/dump.sh changed, but CHANGED does not list it.",
                           "ops/backup/dump.sh", ""}));
  EXPECT_EQ(result->findings[1].code, review_codes::kProtectedAssetChanged);
  EXPECT_EQ(result->findings[1].fact, "E1");
  EXPECT_EQ(result->findings[1].message,
            "ops/backup/dump.sh changed at the location of E1 (ops/backup/dump.sh, WORKING): "
            "established, so the forbidden scope protects it; only target fact E2 may change.");
  const auto json = review_json(*result);
  EXPECT_EQ(json["verdict"], "rejected");
  // The JSON holds the claims of the report, not the changed paths handed to the review, so
  // dump.sh is not in this list.
  EXPECT_EQ(json["report"]["changed"], nlohmann::json::array({"ops/backup/upload.sh"}));
  EXPECT_EQ(json["findings"][1]["fact"], "E1");
  // An empty fact is left out of the JSON, so readers must test for the key and not for an empty
  // string.
  EXPECT_FALSE(json["findings"][0].contains("fact"));
}

TEST(ReviewRules, AMessageShowsAValueOnOneShortLine) {
  // 309 bytes with a control byte after "line one". PASS with a blocker breaks exactly one rule
  // here, as the uncertain example allows a PASS without changes.
  const std::string blocker = "line one\x01" + std::string(300, 'x');
  const auto result = review_completion(
      example_package("uncertain"), read_completion_report(report_text("PASS", "", "ok", blocker)),
      std::nullopt);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->findings.size(), 1U);
  const std::string& message = result->findings[0].message;
  // The control byte is shown as '?' and the value is cut short, so text from a report can't break
  // the layout of a message or flood it.
  EXPECT_EQ(message.find('\x01'), std::string::npos);
  EXPECT_LT(message.size(), 200U);
  EXPECT_NE(message.find("line one?xxx"), std::string::npos);
}

}  // namespace
}  // namespace onsetra
