// One MCP connection over newline-delimited JSON-RPC, in whichever revision
// the client opens with. In 2026-07-28 every request carries its revision and
// the client's capabilities in `_meta` and is served on its own, with no
// handshake and nothing remembered. In the handshake revisions (2024-11-05 to
// 2025-11-25) `initialize` settles the revision for the process and only ping
// comes before it. The method table, the client's roots and the protocol's
// error replies live here; what the tools and resources are is left to a
// `ToolsAndResources`, so this layer knows nothing of Onsetra's documents.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json_rpc.h"

namespace onsetra::mcp {

// The revision that needs no handshake.
inline constexpr std::string_view kStatelessProtocolVersion = "2026-07-28";
// The revisions `initialize` negotiates, newest first; a client asking for
// another gets the newest.
inline constexpr std::array<std::string_view, 4> kHandshakeProtocolVersions = {
    "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
// The one handshake revision in which a client may send a batch.
inline constexpr std::string_view kBatchProtocolVersion = "2025-03-26";

// The folders a client has named as the ones the server may work in
// (`roots/list`), as URIs. When the client could not name them, `failure`
// says why and no folder is named.
struct ClientRoots {
  std::vector<std::string> uris;
  std::string failure;
};

class ToolsAndResources {
 public:
  virtual ~ToolsAndResources() = default;
  // The `tools` array of tools/list.
  virtual Json list_tools() const = 0;
  // The result of tools/call; an error only for a call the protocol rejects
  // (an unknown tool). A tool that fails, or is given arguments it cannot
  // use, answers a result the model can read. `roots` is null when the
  // client keeps no roots.
  virtual std::expected<Json, RpcError> call_tool(std::string_view name, const Json& arguments,
                                                  const ClientRoots* roots) const = 0;
  // The `resources` array of resources/list.
  virtual Json list_resources() const = 0;
  // The result of resources/read; kResourceNotFound for an unknown URI.
  virtual std::expected<Json, RpcError> read_resource(std::string_view uri) const = 0;
  // The `prompts` array of prompts/list; a server without prompts declares
  // no prompts capability.
  virtual Json list_prompts() const { return Json::array(); }
  // The result of prompts/get with the arguments' strings; kInvalidParams for
  // an unknown prompt or an argument missing or out of its range.
  virtual std::expected<Json, RpcError> get_prompt(std::string_view name,
                                                   const Json& /*arguments*/) const {
    return std::unexpected(RpcError{error_code::kInvalidParams,
                                    "Invalid params: unknown prompt " + std::string(name)});
  }
};

struct ServerIdentity {
  std::string name;
  std::string version;
  std::string instructions;  // for the client's model; left out when empty
};

class McpSession {
 public:
  McpSession(const ToolsAndResources& offer, ServerIdentity identity);

  // The lines to write for one incoming line, in order: its reply (none for
  // notifications and replies), then whatever it set going: a request to the
  // client, replies to calls that waited for the client's answer.
  std::vector<std::string> handle_line(std::string_view line);

  // The reply to a line that was too long to be read, of which `line_start`
  // is the beginning; under the request's id when the beginning shows it.
  static std::string reject_oversized_line(std::string_view line_start);

  // The reply to a line there was no memory to read.
  static std::string reject_line_out_of_memory(std::string_view line_start);

 private:
  using Lines = std::vector<std::string>;

  void serve(Incoming incoming, Lines& replies, Lines& after);
  void serve_batch(const Json& messages, Lines& out);
  std::optional<std::string> answer_request(const Request& request, Lines& after);
  std::expected<Json, RpcError> answer_stateless(const Request& request);
  std::expected<Json, RpcError> answer_handshake(const Request& request);
  // The methods both revisions share, once the request may be served.
  std::expected<Json, RpcError> answer_shared(const Request& request, const ClientRoots* roots);
  std::expected<Json, RpcError> call_tool(const Request& request, const ClientRoots* roots);
  Json initialize(const Json& params);
  Json discover() const;
  Json capabilities() const;

  // The client's roots: asked for after the handshake and whenever the client
  // says they changed; tool calls wait while an answer is outstanding.
  bool calls_wait_for_roots() const;
  void ask_for_roots(Lines& after);
  void take_roots(const ClientReply& reply, Lines& after);
  void on_notification(const Notification& notification, Lines& after);

  const ToolsAndResources& offer_;
  ServerIdentity identity_;
  bool initialized_ = false;
  std::string_view version_;

  bool client_keeps_roots_ = false;
  std::optional<ClientRoots> roots_;
  std::optional<std::string> roots_request_id_;  // the request outstanding
  bool roots_changed_since_asked_ = false;
  std::uint64_t roots_requests_ = 0;
  std::deque<Request> waiting_calls_;
};

}  // namespace onsetra::mcp
