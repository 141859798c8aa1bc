#include "mcp/server_options.h"

#include <fmt/format.h>

#include "front/option_reading.h"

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
      const auto limit = max_input_value(arg, argc, argv, i);
      if (!limit) return std::unexpected(limit.error());
      options.max_input_bytes = *limit;
    } else {
      return std::unexpected(fmt::format("unknown argument '{}'", arg));
    }
  }
  return options;
}

}  // namespace onsetra::mcp
