// One MCP connection over newline-delimited JSON-RPC, in whichever revision
// the client opens with. In 2026-07-28 every request carries its revision and
// the client's capabilities in `_meta` and is served on its own, with no
// handshake and nothing remembered. In the handshake revisions (2024-11-05 to
// 2025-11-25) `initialize` settles the revision for the process and only ping
// comes before it; from then on every request is judged by that revision,
// whatever its `_meta` says, and `initialize` is not taken again. The method
// table, the client's roots and the protocol's
// error replies live here; what the tools and resources are is left to a
// `ToolsAndResources`, so this layer knows nothing of Onsetra's documents.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  ClientRoots() = default;
  ClientRoots(std::vector<std::string> listed, std::string why_none)
      : uris(std::move(listed)), failure(std::move(why_none)) {}

  std::vector<std::string> uris;
  std::string failure;
  // The folders a call may work in, as the offer worked them out once when
  // the roots arrived (ToolsAndResources::settle_roots), so that no call
  // resolves the URIs again; none until then.
  std::optional<std::vector<std::filesystem::path>> folders;
};

// How long a tool call that needs the client's roots waits for its answer to
// roots/list; the call is then answered without them.
inline constexpr std::chrono::seconds kRootsWait{5};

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
  // The arguments a call keeps while it waits for the client's roots, or
  // nothing when it needs no roots and is served at once. A call kept waiting
  // should keep only what it reads, not a large argument it will not use.
  virtual std::optional<Json> arguments_awaiting_roots(std::string_view /*name*/,
                                                       const Json& arguments) const {
    return arguments;
  }
  // Works out, once when they arrive, what the calls will need of the
  // client's roots (ClientRoots::folders, or a failure).
  virtual void settle_roots(ClientRoots& /*roots*/) const {}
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
  // is the beginning; under `id` when one was found in the line, else under
  // the request's id when the beginning shows it.
  static std::string reject_oversized_line(std::string_view line_start, const Json& id = nullptr);

  // The reply to a line there was no memory to read, in the same way.
  static std::string reject_line_out_of_memory(std::string_view line_start,
                                               const Json& id = nullptr);

  // When the calls waiting for the client's roots are to be answered without
  // them, if any wait.
  std::optional<std::chrono::steady_clock::time_point> roots_deadline() const;

  // The replies to the calls whose wait for the roots is over at `now`.
  std::vector<std::string> handle_time(std::chrono::steady_clock::time_point now);

 private:
  using Lines = std::vector<std::string>;

  void serve(Incoming incoming, Lines& replies, Lines& after);
  void serve_batch(const Json& messages, Lines& out);
  // One row of the method table: the revisions that have the method, whether
  // it needs the handshake, whether its result may be cached, and its answer.
  struct Method;
  // The row of the method called `name`, or null.
  static const Method* find_method(std::string_view name);

  std::optional<std::string> answer_request(const Request& request, Lines& after);
  std::expected<Json, RpcError> answer_stateless(const Request& request, const Method* method);
  std::expected<Json, RpcError> answer_handshake(const Request& request, const Method* method);
  Json initialize(const Json& params);
  Json discover() const;
  Json capabilities() const;

  // The client's roots: asked for after the handshake and whenever the client
  // says they changed; tool calls that need them wait while an answer is
  // outstanding, for kRootsWait at most.
  bool calls_wait_for_roots() const;
  const ClientRoots* roots_for_calls();
  std::optional<Request> awaiting_roots(const Request& request) const;
  void answer_waiting_calls(Lines& after);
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
  std::chrono::steady_clock::time_point roots_asked_at_;
  bool roots_overdue_ = false;  // the outstanding request went unanswered too long
  std::deque<Request> waiting_calls_;
  // What a call that needs no roots is given while they are awaited.
  const ClientRoots unlisted_roots_{{}, "the client has not listed its roots yet"};
};

}  // namespace onsetra::mcp
