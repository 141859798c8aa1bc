#include "cli/options.h"

#include <fmt/format.h>

#include <vector>

#include "fs/option_reading.h"

namespace onsetra {
namespace {

// --output FILE, -o FILE or --output=FILE, read on its own: the argument loop
// stays small enough for the analyses that check it.
std::expected<void, std::string> take_output(CliOptions& options, std::string_view arg, int argc,
                                             const char* const* argv, int& i) {
  if (options.output) return std::unexpected("the output file is given twice");
  const auto value = option_value(arg, "--output", argc, argv, i);
  if (!value) return std::unexpected(fmt::format("{} needs a file name", arg));
  if (value->empty()) return std::unexpected("the output file name is empty");
  options.output = std::string(*value);
  return {};
}

// --changed FILE or --changed=FILE.
std::expected<void, std::string> take_changed(CliOptions& options, std::string_view arg, int argc,
                                              const char* const* argv, int& i) {
  if (options.changed) return std::unexpected("the changed paths' file is given twice");
  const auto value = option_value(arg, "--changed", argc, argv, i);
  if (!value) return std::unexpected("--changed needs a file name, or - for standard input");
  if (value->empty()) return std::unexpected("the changed paths' file name is empty");
  options.changed = std::string(*value);
  return {};
}

// What only a review takes, and what a review does not take.
std::expected<void, std::string> check_review_options(
    const CliOptions& options, const std::vector<std::string_view>& operands) {
  if (!options.review) {
    if (options.changed) return std::unexpected("--changed applies only to --review");
    if (options.json) return std::unexpected("--json applies only to --review");
    return {};
  }
  if (options.check_only) return std::unexpected("--review and --check do not go together");
  if (options.output)
    return std::unexpected("--review writes no package, so it takes no output file");
  if (options.user_override) {
    return std::unexpected("--review builds no package, so --continue does not apply");
  }
  if (operands.size() != 2) return std::unexpected("--review takes PACKAGE and REPORT");
  const int from_stdin =
      int{operands[0] == "-"} + int{operands[1] == "-"} + int{options.changed == "-"};
  if (from_stdin > 1) {
    return std::unexpected("only one of PACKAGE, REPORT and the --changed file may be -");
  }
  return {};
}

}  // namespace

std::expected<CliOptions, std::string> parse_cli_options(int argc, const char* const* argv,
                                                         SwitchStyle style) {
  CliOptions options;
  std::vector<std::string_view> operands;
  bool options_ended = false;
  bool init = false;
  bool max_input_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_ended && style == SwitchStyle::Windows && arg == kWindowsHelpSwitch) {
      options.action = CliAction::ShowHelp;
      return options;
    }
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      options.action = CliAction::ShowHelp;
      return options;
    } else if (arg == "--version") {
      options.action = CliAction::ShowVersion;
      return options;
    } else if (arg == "--init") {
      init = true;
    } else if (arg == "--check") {
      options.check_only = true;
    } else if (arg == "--review") {
      options.review = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (is_option(arg, "--changed")) {
      const auto taken = take_changed(options, arg, argc, argv, i);
      if (!taken) return std::unexpected(taken.error());
    } else if (arg == "--continue") {
      options.user_override = true;
    } else if (is_option(arg, "--output", "-o")) {
      const auto taken = take_output(options, arg, argc, argv, i);
      if (!taken) return std::unexpected(taken.error());
    } else if (is_option(arg, "--max-input")) {
      const auto limit = max_input_value(arg, argc, argv, i);
      if (!limit) return std::unexpected(limit.error());
      options.max_input_bytes = *limit;
      max_input_given = true;
    } else {
      return std::unexpected(fmt::format("unknown option '{}'", arg));
    }
  }
  if (init) {
    if (options.check_only || options.user_override || options.output || max_input_given ||
        options.review || options.changed || options.json) {
      return std::unexpected("--init writes a starter document and takes no other option");
    }
    if (operands.size() > 1) return std::unexpected("--init takes at most one FILE");
    options.action = CliAction::WriteStarter;
    if (!operands.empty()) options.starter_file = operands.front();
    return options;
  }
  if (auto review = check_review_options(options, operands); !review) {
    return std::unexpected(review.error());
  }
  if (options.review) {
    options.input = operands[0];
    options.report = operands[1];
    return options;
  }
  if (options.check_only && options.output) {
    return std::unexpected("--check writes no package, so it takes no output file");
  }
  if (options.check_only && options.user_override) {
    return std::unexpected("--check builds no package, so --continue does not apply");
  }
  if (operands.empty()) return std::unexpected("no INPUT given");
  if (operands.size() > 1) return std::unexpected("only one INPUT may be given");
  options.input = operands.front();
  return options;
}

}  // namespace onsetra
