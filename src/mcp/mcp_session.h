// One MCP session over newline-delimited JSON-RPC: the lifecycle (version
// negotiation in initialize, nothing but ping before it), the method table and
// the protocol's error replies. What the tools and resources are is left to a
// `ToolsAndResources`, so this layer knows nothing of Onsetra's documents.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/json_rpc.h"

namespace onsetra::mcp {

// Newest first; a client asking for another revision gets the newest.
inline constexpr std::array<std::string_view, 3> kSupportedProtocolVersions = {
    "2025-11-25", "2025-06-18", "2025-03-26"};

class ToolsAndResources {
 public:
  virtual ~ToolsAndResources() = default;
  // The `tools` array of tools/list.
  virtual Json list_tools() const = 0;
  // The result of tools/call; an error only for a call the protocol rejects
  // (unknown tool, bad arguments). A tool that fails answers a result.
  virtual std::expected<Json, RpcError> call_tool(std::string_view name,
                                                  const Json& arguments) const = 0;
  // The `resources` array of resources/list.
  virtual Json list_resources() const = 0;
  // The result of resources/read.
  virtual std::expected<Json, RpcError> read_resource(std::string_view uri) const = 0;
};

struct ServerIdentity {
  std::string name;
  std::string version;
  std::string instructions;  // for the client's model; left out when empty
};

class McpSession {
 public:
  McpSession(const ToolsAndResources& offer, ServerIdentity identity);

  // The reply line to one incoming line, or nothing (notifications, replies).
  std::optional<std::string> handle_line(std::string_view line);

  // The reply to a line that was too long to be read.
  static std::string reject_oversized_line();

  // The reply to a line there was no memory to read.
  static std::string reject_line_out_of_memory();

  // True when the line handled last called a tool: the one call that may
  // hold a large document while it runs.
  bool last_line_called_tool() const { return called_tool_; }

 private:
  std::expected<Json, RpcError> answer(const Request& request);
  Json initialize(const Json& params);

  const ToolsAndResources& offer_;
  ServerIdentity identity_;
  bool initialized_ = false;
  bool called_tool_ = false;
};

}  // namespace onsetra::mcp
