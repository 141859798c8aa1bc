// JSON-RPC 2.0 as MCP uses it: one message per line, requests and
// notifications in, results and errors out. Decoding never throws; a line that
// is not a usable message becomes the error reply it deserves.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace onsetra::mcp {

using Json = nlohmann::json;

namespace error_code {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
// Revisions up to 2025-11-25; 2026-07-28 answers an unknown resource with
// kInvalidParams.
inline constexpr int kResourceNotFound = -32002;
inline constexpr int kUnsupportedProtocolVersion = -32022;
}  // namespace error_code

// Deeper nesting than any MCP message needs is refused before it is parsed,
// so a line of brackets cannot make the parser hold millions of levels.
inline constexpr int kMaxNestingDepth = 64;

struct RpcError {
  int code = error_code::kInternalError;
  std::string message;
  Json data = nullptr;  // left out of the reply when null
  bool operator==(const RpcError&) const = default;
};

// A request expects a reply carrying its `id` (a string or a number).
struct Request {
  Json id;
  std::string method;
  Json params;  // an object, or null when absent
};

// A notification has no id and is never answered.
struct Notification {
  std::string method;
};

// A reply from the client to a request of the server's: `result` when it
// succeeded, else `error` (the error object, or null when malformed).
struct ClientReply {
  Json id;
  std::optional<Json> result;
  Json error;
};

// A line that cannot be served; `id` is null when it could not be read.
struct Rejected {
  Json id;
  RpcError error;
};

// A JSON array of messages, which only revision 2025-03-26 lets a client
// send; what each element is, is left to the session.
struct Batch {
  Json messages;
};

using Incoming = std::variant<Request, Notification, ClientReply, Rejected, Batch>;

Incoming decode_message(std::string_view line);

// One parsed message, such as an element of a batch, decoded as a line
// holding it would be.
Incoming decode_message_value(Json message);

// Compact JSON, as nlohmann's dump() writes it, but faster on long strings
// and never throwing: bytes that are not UTF-8 are written as U+FFFD.
std::string serialize_json(const Json& value);

// The reply lines, without their line feed.
std::string encode_result(const Json& id, Json result);
std::string encode_error(const Json& id, const RpcError& error);

}  // namespace onsetra::mcp
