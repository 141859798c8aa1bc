// onsetra-mcp: an MCP server on standard input and output. Each line in is one
// JSON-RPC message, each line out one reply (or a request to the client);
// stdout carries nothing else. Ends with status 0 when standard input closes,
// 2 on a usage error. The process entry is the platform's
// (server_process_*.cpp); it hands over UTF-8 arguments.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>

#include "fs/text_files.h"
#include "mcp/line_reader.h"
#include "mcp/mcp_session.h"
#include "mcp/onsetra_server.h"
#include "mcp/server_options.h"
#include "mcp/server_process.h"

namespace onsetra::mcp {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Lines and replies past this size, and tool calls, may leave much free memory
// behind; only then is the heap asked for it, since asking walks the heap.
constexpr std::size_t kLargeMessageBytes = std::size_t{1} << 20;

// Writes `line` and a line feed to standard output; false once it is closed.
bool write_line(std::string line) {
  line.push_back('\n');
  return write_standard_output(line).has_value();
}

int fail(const std::string& message, int status) {
  std::fputs(("onsetra-mcp: " + message + "\n").c_str(), stderr);
  return status;
}

// The folders input_path may name, made canonical once at start.
std::expected<InputAccess, std::string> input_access(const ServerOptions& options) {
  InputAccess access;
  access.max_input_bytes = options.max_input_bytes;
  if (options.allowed_folders.empty()) {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    auto folder = canonical_folder(error ? std::string(".") : utf8_of(working));
    if (!folder) return std::unexpected("the working directory: " + folder.error());
    access.allowed_folders.push_back(std::move(*folder));
  }
  for (const std::string& given : options.allowed_folders) {
    auto folder = canonical_folder(given);
    if (!folder) return std::unexpected("--allow " + given + ": " + folder.error());
    access.allowed_folders.push_back(std::move(*folder));
  }
  return access;
}

int serve(InputAccess access) {
  const OnsetraServer server(std::move(access));
  McpSession session(server, onsetra_identity());
  LineReader reader(kStandardInput, kMaxMessageBytes);
  std::string line;
  for (;;) {
    std::vector<std::string> lines;
    bool may_leave_memory = false;
    try {
      switch (reader.next(line)) {
        case LineStatus::End:
          return 0;
        case LineStatus::TooLong:
          lines.push_back(McpSession::reject_oversized_line(reader.skipped_line_start()));
          may_leave_memory = true;  // up to the limit was held before it was seen
          break;
        case LineStatus::OutOfMemory:
          lines.push_back(McpSession::reject_line_out_of_memory(reader.skipped_line_start()));
          may_leave_memory = true;
          break;
        case LineStatus::Line:
          lines = session.handle_line(line);
          may_leave_memory = session.last_line_called_tool() || line.size() > kLargeMessageBytes;
          break;
      }
    } catch (const std::bad_alloc&) {
      // Not even room for the reply the session would give.
      lines.assign(1, McpSession::reject_line_out_of_memory({}));
      may_leave_memory = true;
    }
    for (std::string& out : lines) {
      may_leave_memory = may_leave_memory || out.size() > kLargeMessageBytes;
      if (!write_line(std::move(out))) {
        return fail("standard output is closed; stopping.", kExitFailed);
      }
    }
    if (may_leave_memory) {
      line.clear();
      line.shrink_to_fit();  // a large line's buffer goes back with the rest
      return_spare_memory();
    }
  }
}

int run(int argc, char** argv) {
  const auto options = parse_server_options(argc, argv);
  if (!options) {
    std::fputs(("onsetra-mcp: " + options.error() + "\n\n" + std::string(kServerUsage)).c_str(),
               stderr);
    return kExitUsage;
  }
  switch (options->action) {
    case ServerAction::ShowHelp:
      if (!write_standard_output(kServerUsage)) {
        return fail("unable to write the help to standard output.", kExitFailed);
      }
      return 0;
    case ServerAction::ShowVersion:
      if (!write_standard_output("onsetra-mcp " + onsetra_identity().version + "\n")) {
        return fail("unable to write the version to standard output.", kExitFailed);
      }
      return 0;
    case ServerAction::Serve:
      break;
  }
  auto access = input_access(*options);
  if (!access) return fail(access.error(), kExitUsage);
  return serve(std::move(*access));
}

}  // namespace
}  // namespace onsetra::mcp

int onsetra::mcp::run_server(int argc, char** argv) {
  prepare_standard_streams();
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "onsetra-mcp: %s\n", error.what());
    return kExitFailed;
  }
}
