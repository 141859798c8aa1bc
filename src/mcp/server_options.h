// The command line of onsetra-mcp.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/input_access.h"

namespace onsetra::mcp {

// parse_server_options returns at the first help or version option, so `--help --bogus` shows the
// help, while `--bogus --help` is an error.
enum class ServerAction { Serve, ShowHelp, ShowVersion };

struct ServerOptions {
  ServerAction action = ServerAction::Serve;
  // Folders given with --allow replace the working directory rather than add to it; input_access
  // falls back to it only when this list is empty.
  std::vector<std::string> allowed_folders;  // as given; none: the working directory
  std::size_t max_input_bytes = kDefaultServerInputLimit;
};

// Printed to standard output for --help and to standard error after a usage error. The limits in
// the text are typed by hand, so a change to kDefaultServerInputLimit must be repeated here.
inline constexpr std::string_view kServerUsage =
    "Usage: onsetra-mcp [--allow DIR...]... [--max-input MIB]\n"
    "\n"
    "An MCP server for AI agents on standard input and output: one JSON-RPC\n"
    "message a line. Its tools check an onsetra_input document and prepare its\n"
    "work package; clients start it and talk to it, people rarely do.\n"
    "\n"
    "  --allow DIR...     let input_path name files in each DIR and its\n"
    "                     subfolders (name more folders after it or repeat it;\n"
    "                     default: the working directory at start). A client's\n"
    "                     roots narrow this.\n"
    "  --max-input MIB    refuse an input larger than MIB mebibytes, given as\n"
    "                     input_xml or read from input_path (default 16, at\n"
    "                     most 2047)\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n";

// The error is a one-line description of what is wrong with the arguments.
std::expected<ServerOptions, std::string> parse_server_options(int argc, const char* const* argv);

}  // namespace onsetra::mcp
