#include "cli/options.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

namespace onsetra {
namespace {

// The limit in whole MiB, from 1 up to what the XML reader accepts.
std::optional<std::size_t> parse_mebibytes(std::string_view text) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::size_t mebibytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mebibytes);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (mebibytes == 0 || mebibytes > kLargestInputLimit / kMiB) return std::nullopt;
  return mebibytes * kMiB;
}

// Whether `arg` is the option `name` (or its short form), alone or as
// "name=VALUE".
bool is_option(std::string_view arg, std::string_view name, std::string_view short_name = {}) {
  if (arg == name || (!short_name.empty() && arg == short_name)) return true;
  return arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=';
}

// The value of an option that takes one: after its '=', or else the next
// argument, which it then consumes; nothing when no argument is left.
std::optional<std::string_view> option_value(std::string_view arg, std::string_view name, int argc,
                                             const char* const* argv, int& i) {
  if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
  if (i + 1 < argc) return argv[++i];
  return std::nullopt;
}

}  // namespace

std::expected<CliOptions, std::string> parse_cli_options(int argc, const char* const* argv,
                                                         SwitchStyle style) {
  CliOptions options;
  std::vector<std::string_view> operands;
  bool options_ended = false;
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
    } else if (arg == "--check") {
      options.check_only = true;
    } else if (arg == "--continue") {
      options.user_override = true;
    } else if (is_option(arg, "--output", "-o")) {
      if (options.output) return std::unexpected("the output file is given twice");
      const auto value = option_value(arg, "--output", argc, argv, i);
      if (!value) return std::unexpected(fmt::format("{} needs a file name", arg));
      options.output = std::string(*value);
      if (options.output->empty()) return std::unexpected("the output file name is empty");
    } else if (is_option(arg, "--max-input")) {
      const auto given = option_value(arg, "--max-input", argc, argv, i);
      if (!given) return std::unexpected("--max-input needs a number of MiB");
      const std::string_view value = *given;
      const auto limit = parse_mebibytes(value);
      if (!limit) {
        return std::unexpected(
            fmt::format("--max-input takes a whole number of MiB from 1 to {}, not '{}'",
                        kLargestInputLimit >> 20, value));
      }
      options.max_input_bytes = *limit;
    } else {
      return std::unexpected(fmt::format("unknown option '{}'", arg));
    }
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
