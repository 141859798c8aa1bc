#include "mcp/mcp_session.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <new>
#include <utility>
#include <variant>

#include "mcp/line_reader.h"
#include "mcp/message_id.h"

namespace onsetra::mcp {
namespace {

constexpr const char* kVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr const char* kCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
constexpr const char* kServerInfoKey = "io.modelcontextprotocol/serverInfo";

// How long a client may keep a list, a resource or the discovery result: they
// change only with the program, and hold nothing of the user's.
constexpr int kCacheMilliseconds = 3'600'000;
constexpr std::string_view kCacheScope = "public";

// Tool calls held while the client's roots are awaited; a client that sends
// more without answering is told so instead of being held further.
constexpr std::size_t kMostWaitingCalls = 16;

RpcError out_of_memory() {
  return {error_code::kInternalError, "Internal error: out of memory."};
}

RpcError invalid_params(std::string message) {
  return {error_code::kInvalidParams, std::move(message)};
}

RpcError method_not_found(const std::string& method) {
  return {error_code::kMethodNotFound, "Method not found: " + method};
}

// The member `key` of `object`, or null.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The string member `key` of `params`, or nothing.
const std::string* string_member(const Json& params, const char* key) {
  const Json* found = member(params, key);
  return found != nullptr && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

bool is_handshake_version(std::string_view version) {
  return std::ranges::find(kHandshakeProtocolVersions, version) != kHandshakeProtocolVersions.end();
}

Json supported_versions() {
  Json versions = Json::array({kStatelessProtocolVersion});
  for (const std::string_view version : kHandshakeProtocolVersions) versions.push_back(version);
  return versions;
}

using Answer = std::expected<Json, RpcError>;

// The revisions that have a method.
enum class Revisions : std::uint8_t {
  HandshakeOnly,  // the handshake revisions alone
  All,            // every revision, each answering it in its own way
  // Every revision, always answered as 2026-07-28 answers, before a handshake
  // or after one: clients ask it before they choose a revision, and no client
  // of the handshake revisions sends it otherwise.
  AllStatelessly,
};

// What a method asks of the handshake revisions' handshake.
enum class Handshake : std::uint8_t {
  NotNeeded,  // answered before it too
  Needed,     // answered only once the session is initialized
  Opens,      // the handshake itself: taken once, and never inside a batch
};

Answer call_tool(const ToolsAndResources& offer, const Json& params, const ClientRoots* roots) {
  const std::string* name = string_member(params, "name");
  if (name == nullptr) {
    return std::unexpected(invalid_params("Invalid params: \"name\" must be a string."));
  }
  const Json* arguments = member(params, "arguments");
  if (arguments != nullptr && !arguments->is_object()) {
    return std::unexpected(invalid_params("Invalid params: \"arguments\" must be an object."));
  }
  return offer.call_tool(*name, arguments != nullptr ? *arguments : Json::object(), roots);
}

// prompts/get's arguments: an object of strings.
bool are_prompt_arguments(const Json& arguments) {
  if (!arguments.is_object()) return false;
  return std::ranges::all_of(arguments, [](const Json& value) { return value.is_string(); });
}

Answer get_prompt(const ToolsAndResources& offer, const Json& params) {
  const std::string* name = string_member(params, "name");
  if (name == nullptr) {
    return std::unexpected(invalid_params("Invalid params: \"name\" must be a string."));
  }
  const Json* arguments = member(params, "arguments");
  if (arguments != nullptr && !are_prompt_arguments(*arguments)) {
    return std::unexpected(
        invalid_params("Invalid params: \"arguments\" must be an object of strings."));
  }
  return offer.get_prompt(*name, arguments != nullptr ? *arguments : Json::object());
}

Answer read_resource(const ToolsAndResources& offer, const Json& params) {
  const std::string* uri = string_member(params, "uri");
  if (uri == nullptr) {
    return std::unexpected(invalid_params("Invalid params: \"uri\" must be a string."));
  }
  return offer.read_resource(*uri);
}

// A request opens statelessly when it carries either key of 2026-07-28's
// `_meta`; a handshake revision named there changes nothing.
bool opens_statelessly(const Request& request) {
  const Json* meta = member(request.params, "_meta");
  if (meta == nullptr) return false;
  const Json* version = member(*meta, kVersionKey);
  if (version == nullptr) return member(*meta, kCapabilitiesKey) != nullptr;
  return !version->is_string() || !is_handshake_version(version->get_ref<const std::string&>());
}

std::string join_replies(const std::vector<std::string>& replies) {
  std::string joined = "[";
  for (const std::string& reply : replies) {
    if (joined.size() > 1) joined.push_back(',');
    joined.append(reply);
  }
  joined.push_back(']');
  return joined;
}

}  // namespace

struct McpSession::Method {
  std::string_view name;
  Revisions revisions;
  Handshake handshake;
  // Whether a client may cache the result, in 2026-07-28.
  bool cacheable;
  // Whether a request waits while the client's roots are awaited, in the
  // handshake revisions.
  bool waits_for_roots = false;
  // The result, once the request may be served; `roots` are null in
  // 2026-07-28 and when the client keeps none.
  Answer (*answer)(McpSession& session, const Request& request, const ClientRoots* roots);
};

// The methods this server answers: every decision about a method is read from
// its row. The table sits inside a member so that the answers may use the
// session.
const McpSession::Method* McpSession::find_method(std::string_view name) {
  static constexpr Method kMethods[] = {
      {.name = "initialize",
       .revisions = Revisions::HandshakeOnly,
       .handshake = Handshake::Opens,
       .cacheable = false,
       .answer = [](McpSession& session, const Request& request, const ClientRoots*) -> Answer {
         return session.initialize(request.params);
       }},
      {.name = "ping",
       .revisions = Revisions::HandshakeOnly,
       .handshake = Handshake::NotNeeded,
       .cacheable = false,
       .answer = [](McpSession&, const Request&, const ClientRoots*) -> Answer {
         return Json::object();
       }},
      {.name = "server/discover",
       .revisions = Revisions::AllStatelessly,
       .handshake = Handshake::NotNeeded,
       .cacheable = true,
       .answer = [](McpSession& session, const Request&, const ClientRoots*) -> Answer {
         return session.discover();
       }},
      {.name = "tools/list",
       .revisions = Revisions::All,
       .handshake = Handshake::Needed,
       .cacheable = true,
       .answer = [](McpSession& session, const Request&, const ClientRoots*) -> Answer {
         return Json{{"tools", session.offer_.list_tools()}};
       }},
      {.name = "tools/call",
       .revisions = Revisions::All,
       .handshake = Handshake::Needed,
       .cacheable = false,
       .waits_for_roots = true,
       .answer = [](McpSession& session, const Request& request, const ClientRoots* roots)
           -> Answer { return call_tool(session.offer_, request.params, roots); }},
      {.name = "prompts/list",
       .revisions = Revisions::All,
       .handshake = Handshake::Needed,
       .cacheable = true,
       .answer = [](McpSession& session, const Request&, const ClientRoots*) -> Answer {
         return Json{{"prompts", session.offer_.list_prompts()}};
       }},
      {.name = "prompts/get",
       .revisions = Revisions::All,
       .handshake = Handshake::Needed,
       .cacheable = false,
       .answer = [](McpSession& session, const Request& request, const ClientRoots*) -> Answer {
         return get_prompt(session.offer_, request.params);
       }},
      {.name = "resources/list",
       .revisions = Revisions::All,
       .handshake = Handshake::Needed,
       .cacheable = true,
       .answer = [](McpSession& session, const Request&, const ClientRoots*) -> Answer {
         return Json{{"resources", session.offer_.list_resources()}};
       }},
      {.name = "resources/templates/list",
       .revisions = Revisions::All,
       .handshake = Handshake::Needed,
       .cacheable = true,
       .answer = [](McpSession&, const Request&, const ClientRoots*) -> Answer {
         return Json{{"resourceTemplates", Json::array()}};
       }},
      {.name = "resources/read",
       .revisions = Revisions::All,
       .handshake = Handshake::Needed,
       .cacheable = true,
       .answer = [](McpSession& session, const Request& request, const ClientRoots*) -> Answer {
         return read_resource(session.offer_, request.params);
       }},
  };
  const auto* found = std::ranges::find(kMethods, name, &Method::name);
  return found == std::end(kMethods) ? nullptr : found;
}

McpSession::McpSession(const ToolsAndResources& offer, ServerIdentity identity)
    : offer_(offer), identity_(std::move(identity)) {}

std::string McpSession::reject_oversized_line(std::string_view line_start, const Json& id) {
  return encode_error(id.is_null() ? scan_leading_id(line_start) : id,
                      {error_code::kInvalidRequest, "Invalid Request: the message is larger than " +
                                                        std::to_string(kMaxMessageBytes >> 20) +
                                                        " MiB and was not read."});
}

std::string McpSession::reject_line_out_of_memory(std::string_view line_start, const Json& id) {
  return encode_error(id.is_null() ? scan_leading_id(line_start) : id, out_of_memory());
}

std::vector<std::string> McpSession::handle_line(std::string_view line) {
  Lines replies;
  Lines after;
  // Blank lines carry no message; answering them would only confuse a client.
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return replies;
  try {
    Incoming incoming = decode_message(line);
    if (auto* batch = std::get_if<Batch>(&incoming)) {
      serve_batch(batch->messages, replies);
      return replies;
    }
    serve(std::move(incoming), replies, after);
  } catch (const std::bad_alloc&) {
    // Not even the message could be decoded; its id is unknown.
    replies.assign(1, encode_error(nullptr, out_of_memory()));
    return replies;
  }
  for (std::string& line_after : after) replies.push_back(std::move(line_after));
  return replies;
}

void McpSession::serve(Incoming incoming, Lines& replies, Lines& after) {
  if (const auto* rejected = std::get_if<Rejected>(&incoming)) {
    replies.push_back(encode_error(rejected->id, rejected->error));
  } else if (const auto* notification = std::get_if<Notification>(&incoming)) {
    on_notification(*notification, after);
  } else if (const auto* reply = std::get_if<ClientReply>(&incoming)) {
    take_roots(*reply, after);
  } else if (const auto* request = std::get_if<Request>(&incoming)) {
    if (auto answer = answer_request(*request, after)) replies.push_back(std::move(*answer));
  } else {
    // A batch inside a batch: decode_message_value never makes one.
    replies.push_back(encode_error(
        nullptr, {error_code::kInvalidRequest, "Invalid Request: a batch cannot hold a batch."}));
  }
}

// Only revision 2025-03-26 has batches; elsewhere an array is no message.
// The replies to a batch's requests go out as one array; a call that waits
// for the client's roots is answered on a line of its own once they come.
void McpSession::serve_batch(const Json& messages, Lines& out) {
  if (!initialized_ || version_ != kBatchProtocolVersion || messages.empty()) {
    out.push_back(encode_error(
        nullptr,
        {error_code::kInvalidRequest, messages.empty() && version_ == kBatchProtocolVersion
                                          ? "Invalid Request: a batch must not be empty."
                                          : "Invalid Request: a message must be a JSON object."}));
    return;
  }
  Lines replies;
  Lines after;
  for (const Json& message : messages) {
    Incoming incoming = decode_message_value(message);
    const auto* request = std::get_if<Request>(&incoming);
    const Method* method = request != nullptr ? find_method(request->method) : nullptr;
    if (method != nullptr && method->handshake == Handshake::Opens) {
      replies.push_back(encode_error(
          request->id,
          {error_code::kInvalidRequest, "Invalid Request: initialize cannot be part of a batch."}));
      continue;
    }
    serve(std::move(incoming), replies, after);
  }
  if (!replies.empty()) out.push_back(join_replies(replies));
  for (std::string& line : after) out.push_back(std::move(line));
}

std::optional<std::string> McpSession::answer_request(const Request& request, Lines& after) {
  try {
    std::expected<Json, RpcError> result;
    const Method* method = find_method(request.method);
    // Once a handshake has settled the revision, every request is judged by
    // it, whatever its `_meta` says; only a method answered statelessly in
    // every revision escapes it.
    const bool stateless = (method != nullptr && method->revisions == Revisions::AllStatelessly) ||
                           (!initialized_ && opens_statelessly(request));
    std::optional<Request> waiting;
    if (!stateless && method != nullptr && method->waits_for_roots && initialized_ &&
        calls_wait_for_roots()) {
      waiting = awaiting_roots(request);
    }
    if (stateless) {
      result = answer_stateless(request, method);
    } else if (waiting) {
      if (waiting_calls_.size() < kMostWaitingCalls) {
        if (!roots_request_id_) ask_for_roots(after);
        waiting_calls_.push_back(std::move(*waiting));
        return std::nullopt;
      }
      result = std::unexpected(
          RpcError{error_code::kInternalError,
                   "Internal error: too many tool calls are waiting for the client's roots."});
    } else {
      result = answer_handshake(request, method);
    }
    if (!result) return encode_error(request.id, result.error());
    return encode_result(request.id, std::move(*result));
  } catch (const std::bad_alloc&) {
    return encode_error(request.id, out_of_memory());
  } catch (const std::exception& error) {
    return encode_error(
        request.id, {error_code::kInternalError, std::string("Internal error: ") + error.what()});
  }
}

// 2026-07-28: the request alone says which revision and what the client can
// do, and must say both; nothing earlier on the connection counts. A method
// answered statelessly in every revision (discovery) is also answered when
// the request names a handshake revision.
std::expected<Json, RpcError> McpSession::answer_stateless(const Request& request,
                                                           const Method* method) {
  const Json* meta = member(request.params, "_meta");
  const Json* version = meta != nullptr ? member(*meta, kVersionKey) : nullptr;
  const bool in_every_revision =
      method != nullptr && method->revisions == Revisions::AllStatelessly;
  if (version == nullptr || !version->is_string()) {
    return std::unexpected(invalid_params(std::string("Invalid params: _meta[\"") + kVersionKey +
                                          "\"] must be a string."));
  }
  if (*version != kStatelessProtocolVersion &&
      !(in_every_revision && is_handshake_version(version->get_ref<const std::string&>()))) {
    return std::unexpected(
        RpcError{error_code::kUnsupportedProtocolVersion,
                 "Unsupported protocol version",
                 {{"supported", supported_versions()}, {"requested", *version}}});
  }
  const Json* client_capabilities = member(*meta, kCapabilitiesKey);
  if (client_capabilities == nullptr || !client_capabilities->is_object()) {
    return std::unexpected(invalid_params(std::string("Invalid params: _meta[\"") +
                                          kCapabilitiesKey + "\"] must be an object."));
  }

  if (method == nullptr || method->revisions == Revisions::HandshakeOnly) {
    return std::unexpected(method_not_found(request.method));
  }
  auto result = method->answer(*this, request, nullptr);
  if (!result) {
    if (result.error().code == error_code::kResourceNotFound) {
      result.error().code = error_code::kInvalidParams;
    }
    return result;
  }
  Json& answer = *result;
  answer["resultType"] = "complete";
  if (method->cacheable) {
    answer["ttlMs"] = kCacheMilliseconds;
    answer["cacheScope"] = kCacheScope;
  }
  answer["_meta"][kServerInfoKey] = {{"name", identity_.name}, {"version", identity_.version}};
  return result;
}

// A method answered statelessly in every revision never comes here.
std::expected<Json, RpcError> McpSession::answer_handshake(const Request& request,
                                                           const Method* method) {
  if (method == nullptr) return std::unexpected(method_not_found(request.method));
  if (method->handshake == Handshake::Opens && initialized_) {
    return std::unexpected(RpcError{error_code::kInvalidRequest,
                                    "Invalid Request: the session is already initialized."});
  }
  if (method->handshake == Handshake::Needed && !initialized_) {
    return std::unexpected(RpcError{error_code::kInvalidRequest,
                                    "Invalid Request: the session is not initialized; send "
                                    "initialize first."});
  }
  return method->answer(*this, request, roots_for_calls());
}

Json McpSession::capabilities() const {
  Json offered = {{"tools", {{"listChanged", false}}},
                  {"resources", {{"subscribe", false}, {"listChanged", false}}}};
  if (!offer_.list_prompts().empty()) offered["prompts"] = {{"listChanged", false}};
  return offered;
}

Json McpSession::initialize(const Json& params) {
  std::string_view version = kHandshakeProtocolVersions.front();
  if (const std::string* asked = string_member(params, "protocolVersion")) {
    const auto* known = std::ranges::find(kHandshakeProtocolVersions, *asked);
    if (known != kHandshakeProtocolVersions.end()) version = *known;
  }
  initialized_ = true;
  version_ = version;
  const Json* client_capabilities = member(params, "capabilities");
  client_keeps_roots_ =
      client_capabilities != nullptr && member(*client_capabilities, "roots") != nullptr;

  Json result = {
      {"protocolVersion", version},
      {"capabilities", capabilities()},
      {"serverInfo", {{"name", identity_.name}, {"version", identity_.version}}},
  };
  if (!identity_.instructions.empty()) result["instructions"] = identity_.instructions;
  return result;
}

Json McpSession::discover() const {
  Json result = {{"supportedVersions", supported_versions()}, {"capabilities", capabilities()}};
  if (!identity_.instructions.empty()) result["instructions"] = identity_.instructions;
  return result;
}

std::optional<std::chrono::steady_clock::time_point> McpSession::roots_deadline() const {
  if (waiting_calls_.empty() || !roots_request_id_ || roots_overdue_) return std::nullopt;
  return roots_asked_at_ + kRootsWait;
}

std::vector<std::string> McpSession::handle_time(std::chrono::steady_clock::time_point now) {
  Lines after;
  const auto deadline = roots_deadline();
  if (!deadline || now < *deadline) return after;
  // The request stays outstanding: a late answer still counts, for the calls
  // after it.
  roots_overdue_ = true;
  ClientRoots none{{},
                   "the client did not list its roots (no answer to roots/list within " +
                       std::to_string(kRootsWait.count()) + " seconds)"};
  offer_.settle_roots(none);
  roots_ = std::move(none);
  try {
    answer_waiting_calls(after);
  } catch (const std::bad_alloc&) {
    after.assign(1, encode_error(nullptr, out_of_memory()));
  }
  return after;
}

bool McpSession::calls_wait_for_roots() const {
  return client_keeps_roots_ && !roots_overdue_ && (!roots_ || roots_request_id_.has_value());
}

const ClientRoots* McpSession::roots_for_calls() {
  if (!client_keeps_roots_) return nullptr;
  if (calls_wait_for_roots() || !roots_) return &unlisted_roots_;
  return &*roots_;
}

// The call as it waits: its id, tool name and the arguments the offer keeps,
// or nothing when it needs no roots, or its name or arguments are at fault
// (which is answered at once).
std::optional<Request> McpSession::awaiting_roots(const Request& request) const {
  const std::string* name = string_member(request.params, "name");
  const Json* arguments = member(request.params, "arguments");
  if (name == nullptr || (arguments != nullptr && !arguments->is_object())) return std::nullopt;
  auto kept =
      offer_.arguments_awaiting_roots(*name, arguments != nullptr ? *arguments : Json::object());
  if (!kept) return std::nullopt;
  return Request{request.id, request.method,
                 Json{{"name", *name}, {"arguments", std::move(*kept)}}};
}

void McpSession::ask_for_roots(Lines& after) {
  roots_request_id_ = "onsetra-roots-" + std::to_string(++roots_requests_);
  roots_changed_since_asked_ = false;
  roots_asked_at_ = std::chrono::steady_clock::now();
  roots_overdue_ = false;
  after.push_back(serialize_json(
      Json{{"jsonrpc", "2.0"}, {"id", *roots_request_id_}, {"method", "roots/list"}}));
}

void McpSession::on_notification(const Notification& notification, Lines& after) {
  if (!initialized_ || !client_keeps_roots_) return;
  const bool changed = notification.method == "notifications/roots/list_changed";
  if (notification.method != "notifications/initialized" && !changed) return;
  if (roots_request_id_) {
    roots_changed_since_asked_ = roots_changed_since_asked_ || changed;
    return;
  }
  if (changed || !roots_) ask_for_roots(after);
}

// Any other reply is to nothing this server asked, and is dropped.
void McpSession::take_roots(const ClientReply& reply, Lines& after) {
  if (!roots_request_id_ || reply.id != Json(*roots_request_id_)) return;
  roots_request_id_.reset();
  ClientRoots roots;
  const Json* listed = reply.result ? member(*reply.result, "roots") : nullptr;
  if (listed != nullptr && listed->is_array()) {
    for (const Json& root : *listed) {
      if (const std::string* uri = string_member(root, "uri")) roots.uris.push_back(*uri);
    }
  } else if (const std::string* message = string_member(reply.error, "message")) {
    roots.failure = "the client did not list its roots (" + *message + ")";
  } else {
    roots.failure = "the client's answer to roots/list held no list of roots";
  }
  offer_.settle_roots(roots);
  roots_ = std::move(roots);
  roots_overdue_ = false;
  if (roots_changed_since_asked_) {
    ask_for_roots(after);
    return;
  }
  answer_waiting_calls(after);
}

void McpSession::answer_waiting_calls(Lines& after) {
  while (!waiting_calls_.empty()) {
    const Request request = std::move(waiting_calls_.front());
    waiting_calls_.pop_front();
    if (auto answer = answer_request(request, after)) after.push_back(std::move(*answer));
  }
}

}  // namespace onsetra::mcp
