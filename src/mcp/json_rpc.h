// JSON-RPC 2.0 as MCP uses it: one message per line, requests and
// notifications in, results and errors out. Decoding never throws; a line that
// is not a usable message becomes the error reply it deserves.
#pragma once

#include <nlohmann/json.hpp>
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
inline constexpr int kResourceNotFound = -32002;
}  // namespace error_code

// Deeper nesting than any MCP message needs is refused before it is parsed,
// so a line of brackets cannot make the parser hold millions of levels.
inline constexpr int kMaxNestingDepth = 64;

struct RpcError {
  int code = error_code::kInternalError;
  std::string message;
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

// A reply from the client; this server sends no requests, so it is dropped.
struct ClientReply {};

// A line that cannot be served; `id` is null when it could not be read.
struct Rejected {
  Json id;
  RpcError error;
};

using Incoming = std::variant<Request, Notification, ClientReply, Rejected>;

Incoming decode_message(std::string_view line);

// Compact JSON, as nlohmann's dump() writes it, but faster on long strings
// and never throwing: bytes that are not UTF-8 are written as U+FFFD.
std::string serialize_json(const Json& value);

// The reply lines, without their line feed.
std::string encode_result(const Json& id, Json result);
std::string encode_error(const Json& id, const RpcError& error);

}  // namespace onsetra::mcp
