#include "mcp/server_options.h"

#include <fmt/format.h>

#include "fs/option_reading.h"

namespace onsetra::mcp {

std::expected<ServerOptions, std::string> parse_server_options(int argc, const char* const* argv) {
  ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.action = ServerAction::ShowHelp;
      return options;
    }
    if (arg == "--version") {
      options.action = ServerAction::ShowVersion;
      return options;
    }
    if (is_option(arg, "--allow")) {
      const auto folder = option_value(arg, "--allow", argc, argv, i);
      if (!folder || folder->empty()) return std::unexpected("--allow needs a folder");
      options.allowed_folders.emplace_back(*folder);
      // More folders may follow one --allow: a client that expands a list of
      // folders into the arguments (as MCP Bundles do) cannot repeat the option.
      while (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with('-')) {
        options.allowed_folders.emplace_back(argv[++i]);
      }
    } else if (is_option(arg, "--max-input")) {
      const auto given = option_value(arg, "--max-input", argc, argv, i);
      if (!given) return std::unexpected("--max-input needs a number of MiB");
      const auto limit = parse_mebibytes(*given);
      if (!limit) {
        return std::unexpected(
            fmt::format("--max-input takes a whole number of MiB from 1 to {}, not '{}'",
                        kLargestInputLimit >> 20, *given));
      }
      options.max_input_bytes = *limit;
    } else {
      return std::unexpected(fmt::format("unknown argument '{}'", arg));
    }
  }
  return options;
}

}  // namespace onsetra::mcp
