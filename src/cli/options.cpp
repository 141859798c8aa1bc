/*
 * Turns the argument array into one CliOptions or a one-line error. parse_cli_options walks the
 * arguments once: switches and valued options write straight into the options, while operands and
 * a few flags needed only at the end collect in Noted. Rules that involve several options wait for
 * combined_options, so they hold in whatever order the options were given. A mistake in a single
 * option stops the walk with its error, and a help or version request stops it with success,
 * skipping the combined rules.
 */
#include "cli/options.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "front/option_reading.h"

namespace onsetra {
namespace {

// --output FILE, -o FILE or --output=FILE, read on its own: the argument loop
// stays small enough for the analyses that check it.
std::expected<void, std::string> take_output(CliOptions& options, std::string_view arg, int argc,
                                             const char* const* argv, int& i) {
  // Tested before the value is read, so a second -o with nothing after it is reported as a repeat
  // and not as a missing name.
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
  // Without --review only its two companions are refused here. The operand count is left to
  // combined_options, as a plain run takes one operand and a review two.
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
  // An absent --changed compares unequal to "-" and counts 0. Operands - and r.txt with --changed
  // - give 1 + 0 + 1 = 2, which is refused: one stream cannot supply two documents.
  const int from_stdin =
      int{operands[0] == "-"} + int{operands[1] == "-"} + int{options.changed == "-"};
  if (from_stdin > 1) {
    return std::unexpected("only one of PACKAGE, REPORT and the --changed file may be -");
  }
  return {};
}

// What the argument loop notes beside the options themselves.
struct Noted {
  // Views into argv, which must outlive the parse; the operands that are kept get copied into the
  // strings of CliOptions at the end.
  std::vector<std::string_view> operands;
  bool init = false;
  // max_input_bytes starts at a default, so its value cannot tell whether the option was given;
  // --init needs to know, to refuse it.
  bool max_input_given = false;
};

// A switch that takes no value: true when `arg` is one, now set.
bool take_switch(CliOptions& options, Noted& noted, std::string_view arg) {
  if (arg == "--init") {
    noted.init = true;
  } else if (arg == "--check") {
    options.check_only = true;
  } else if (arg == "--review") {
    options.review = true;
  } else if (arg == "--json") {
    options.json = true;
  } else if (arg == "--continue") {
    options.user_override = true;
  } else {
    return false;
  }
  return true;
}

// An option that takes a value, or the mistake `arg` is.
std::expected<void, std::string> take_valued(CliOptions& options, Noted& noted,
                                             std::string_view arg, int argc,
                                             const char* const* argv, int& i) {
  if (is_option(arg, "--changed")) return take_changed(options, arg, argc, argv, i);
  if (is_option(arg, "--output", "-o")) return take_output(options, arg, argc, argv, i);
  // Reached by whatever starts with a dash and matched nothing before, so a new option must be
  // tested above this line or in take_switch.
  if (!is_option(arg, "--max-input")) {
    return std::unexpected(fmt::format("unknown option '{}'", arg));
  }
  const auto limit = max_input_value(arg, argc, argv, i);
  if (!limit) return std::unexpected(limit.error());
  // Assigned without a test for a repeat, so the last --max-input wins, where a second --output or
  // --changed is an error.
  options.max_input_bytes = *limit;
  noted.max_input_given = true;
  return {};
}

// --init [FILE] alone.
std::expected<CliOptions, std::string> starter_options(CliOptions options, const Noted& noted) {
  if (options.check_only || options.user_override || options.output || noted.max_input_given ||
      options.review || options.changed || options.json) {
    return std::unexpected("--init writes a starter document and takes no other option");
  }
  if (noted.operands.size() > 1) return std::unexpected("--init takes at most one FILE");
  options.action = CliAction::WriteStarter;
  if (!noted.operands.empty()) options.starter_file = noted.operands.front();
  return options;
}

// What the options say together, once all are read.
std::expected<CliOptions, std::string> combined_options(CliOptions options, const Noted& noted) {
  // Decided first because --init may come without an operand, which the checks below would refuse.
  if (noted.init) return starter_options(std::move(options), noted);
  const auto& operands = noted.operands;
  if (auto review = check_review_options(options, operands); !review) {
    return std::unexpected(review.error());
  }
  // check_review_options has established that there are exactly two operands, so both indexes are
  // valid; keep it ahead of this block.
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

}  // namespace

// The loop reads one argument at a time and hands each kind to a function of
// its own: kept small, it stays cheap for the analyses that check it.
std::expected<CliOptions, std::string> parse_cli_options(int argc, const char* const* argv,
                                                         SwitchStyle style) {
  CliOptions options;
  Noted noted;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Tested ahead of the operand branch, which would otherwise take "/?" as a path since it has
    // no leading dash. After "--" it is a path on Windows too.
    if (!options_ended && style == SwitchStyle::Windows && arg == kWindowsHelpSwitch) {
      options.action = CliAction::ShowHelp;
      return options;
    }
    // A lone "-" is an operand, standing for standard input or output, and after "--" even
    // "--check" is one. This branch must come before the option tests, which would reject both.
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      noted.operands.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      // Only what came before counts: "--help --bogus" shows the help, while "--bogus --help"
      // fails on the unknown option.
      options.action = CliAction::ShowHelp;
      return options;
    } else if (arg == "--version") {
      options.action = CliAction::ShowVersion;
      return options;
    } else if (!take_switch(options, noted, arg)) {
      // The loop index goes along by reference, so that a value standing in the next argument is
      // consumed and not read again as an operand.
      if (auto taken = take_valued(options, noted, arg, argc, argv, i); !taken) {
        return std::unexpected(taken.error());
      }
    }
  }
  return combined_options(std::move(options), noted);
}

}  // namespace onsetra
