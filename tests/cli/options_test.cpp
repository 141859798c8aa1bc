// The help switch of Windows tools: "/?" asks for the help there, wherever it
// stands among the options, and is a path like any other on Linux or after
// "--" or as an option's value.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using onsetra::CliAction;
using onsetra::SwitchStyle;

// The defaults of input and output let the help rows leave them out. Designated initialisers must
// follow the order of declaration, so a new field has to go where the rows can still name it in
// sequence.
struct SwitchCase {
  SwitchStyle style;
  std::vector<const char*> args;  // after the program's name
  CliAction action;
  std::string input{};                  // when the action is Run
  std::optional<std::string> output{};  // when the action is Run
};

TEST(CliOptions, WindowsHelpSwitch) {
  const SwitchCase cases[] = {
      {.style = SwitchStyle::Windows, .args = {"/?"}, .action = CliAction::ShowHelp},
      {.style = SwitchStyle::Windows,
       .args = {"--continue", "in.xml", "/?"},
       .action = CliAction::ShowHelp},
      {.style = SwitchStyle::Windows,
       .args = {"--", "/?"},
       .action = CliAction::Run,
       .input = "/?"},
      {.style = SwitchStyle::Windows,
       .args = {"-o", "/?", "in.xml"},
       .action = CliAction::Run,
       .input = "in.xml",
       .output = "/?"},
      {.style = SwitchStyle::Windows, .args = {"/h"}, .action = CliAction::Run, .input = "/h"},
      {.style = SwitchStyle::Posix, .args = {"/?"}, .action = CliAction::Run, .input = "/?"},
  };
  for (const SwitchCase& c : cases) {
    // The program's name takes slot 0, so {"/?"} becomes two entries and the count passed is 2. No
    // null pointer closes the array; its length is known from that count alone.
    std::vector<const char*> argv{"onsetra-cli"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto parsed =
        onsetra::parse_cli_options(static_cast<int>(argv.size()), argv.data(), c.style);
    const std::string label = ::testing::PrintToString(c.args);
    // Ends the test at the first row that does not parse, since the checks below read through
    // parsed and need a value there. error() is evaluated only when the assertion fails.
    ASSERT_TRUE(parsed) << label << ": " << parsed.error();
    EXPECT_EQ(parsed->action, c.action) << label;
    // Help rows state no input or output, so there is nothing further to compare.
    if (c.action != CliAction::Run) continue;
    EXPECT_EQ(parsed->input, c.input) << label;
    EXPECT_EQ(parsed->output, c.output) << label;
  }
}

}  // namespace

TEST(CliOptions, ReviewTakesPackageReportAndTheChangedPaths) {
  struct ReviewCase {
    std::vector<const char*> args;  // after the program's name
    std::string package;
    std::string report;
    std::optional<std::string> changed;
    bool json;
  };
  // The rows move the operands around the options: the first is the package and the second the
  // report, wherever they stand. The value of --changed follows "=" or is the next argument, a
  // lone "-" is kept as a name, and after "--" the names -p.xml and -r.md are operands despite
  // their dash.
  const ReviewCase cases[] = {
      {{"--review", "p.xml", "r.md"}, "p.xml", "r.md", std::nullopt, false},
      {{"p.xml", "--review", "-", "--changed=c.txt", "--json"}, "p.xml", "-", "c.txt", true},
      {{"--max-input", "1", "--review", "--changed", "-", "p.xml", "r.md"},
       "p.xml",
       "r.md",
       "-",
       false},
      {{"--review", "--", "-p.xml", "-r.md"}, "-p.xml", "-r.md", std::nullopt, false},
  };
  for (const ReviewCase& c : cases) {
    std::vector<const char*> argv{"onsetra-cli"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto parsed = onsetra::parse_cli_options(static_cast<int>(argv.size()), argv.data());
    const std::string label = ::testing::PrintToString(c.args);
    ASSERT_TRUE(parsed) << label << ": " << parsed.error();
    EXPECT_TRUE(parsed->review) << label;
    EXPECT_EQ(parsed->input, c.package) << label;
    EXPECT_EQ(parsed->report, c.report) << label;
    EXPECT_EQ(parsed->changed, c.changed) << label;
    EXPECT_EQ(parsed->json, c.json) << label;
  }
}
