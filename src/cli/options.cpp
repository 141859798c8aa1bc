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

}  // namespace

std::expected<CliOptions, std::string> parse_cli_options(int argc, const char* const* argv) {
  CliOptions options;
  std::vector<std::string_view> operands;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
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
    } else if (arg == "-o" || arg == "--output" || arg.starts_with("--output=")) {
      if (options.output) return std::unexpected("the output file is given twice");
      if (arg.starts_with("--output=")) {
        options.output = std::string(arg.substr(9));
      } else if (i + 1 < argc) {
        options.output = argv[++i];
      } else {
        return std::unexpected(fmt::format("{} needs a file name", arg));
      }
      if (options.output->empty()) return std::unexpected("the output file name is empty");
    } else if (arg == "--max-input" || arg.starts_with("--max-input=")) {
      std::string_view value;
      if (arg.starts_with("--max-input=")) {
        value = arg.substr(12);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return std::unexpected("--max-input needs a number of MiB");
      }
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
