#include "cli/options.h"

#include <fmt/format.h>

#include <vector>

namespace onsetra {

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
