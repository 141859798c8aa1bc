// onsetra-mcp: an MCP server on standard input and output. Each line in is one
// JSON-RPC message, each line out one reply (or a request to the client);
// stdout carries nothing else. Ends with status 0 when standard input closes,
// 2 on a usage error. The process entry is the platform's
// (server_process_*.cpp); it hands over UTF-8 arguments.
#include "mcp/server_process.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "fs/standard_streams.h"
#include "mcp/mcp_session.h"
#include "mcp/onsetra_server.h"
#include "mcp/server_options.h"
#include "mcp/stdio_transport.h"

namespace onsetra::mcp {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int fail(const std::string& message, int status) {
  write_standard_stream(StandardStream::Error, "onsetra-mcp: " + message + "\n");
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
  HeavyCallNotice heavy_calls;
  const OnsetraServer server(std::move(access), &heavy_calls);
  McpSession session(server, onsetra_identity());
  return serve_standard_streams(session, heavy_calls);
}

int run(int argc, char** argv) {
  const auto options = parse_server_options(argc, argv);
  if (!options) {
    write_standard_stream(StandardStream::Error,
                          "onsetra-mcp: " + options.error() + "\n\n" + std::string(kServerUsage));
    return kExitUsage;
  }
  switch (options->action) {
    case ServerAction::ShowHelp:
      if (!write_standard_stream(StandardStream::Output, kServerUsage)) {
        return fail("unable to write the help to standard output.", kExitFailed);
      }
      return 0;
    case ServerAction::ShowVersion:
      if (!write_standard_stream(StandardStream::Output,
                                 "onsetra-mcp " + onsetra_identity().version + "\n")) {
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
    // Out of memory comes here too: fprintf writes the line without
    // allocating, which write_standard_stream cannot promise on Windows.
    std::fprintf(stderr, "onsetra-mcp: %s\n", error.what());
    return kExitFailed;
  }
}
