#include "mcp/json_rpc.h"

namespace onsetra::mcp {
namespace {

// The deepest bracket nesting outside strings; stops counting past the limit.
bool nesting_within_limit(std::string_view line) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : line) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNestingDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool is_valid_id(const Json& id) {
  return id.is_string() || id.is_number_integer() || id.is_number_unsigned();
}

std::string dump(const Json& message) {
  // Replacement instead of an exception: a text we send is never allowed to
  // stop the server, whatever bytes it carries.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Incoming decode_message(std::string_view line) {
  if (!nesting_within_limit(line)) {
    return Rejected{nullptr,
                    {error_code::kParseError, "Parse error: the message is nested too deeply."}};
  }
  Json message = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) {
    return Rejected{nullptr, {error_code::kParseError, "Parse error: the line is not valid JSON."}};
  }
  if (!message.is_object()) {
    return Rejected{
        nullptr,
        {error_code::kInvalidRequest, "Invalid Request: a message must be a JSON object."}};
  }

  const auto id = message.find("id");
  const auto method = message.find("method");
  const bool has_id = id != message.end();
  if (!has_id && method == message.end() &&
      (message.contains("result") || message.contains("error"))) {
    return Rejected{nullptr,
                    {error_code::kInvalidRequest, "Invalid Request: a reply needs an id."}};
  }
  if (has_id && method == message.end() &&
      (message.contains("result") || message.contains("error"))) {
    return ClientReply{};
  }

  const Json reply_id = has_id && is_valid_id(*id) ? *id : Json(nullptr);
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0") {
    return Rejected{reply_id,
                    {error_code::kInvalidRequest, "Invalid Request: \"jsonrpc\" must be \"2.0\"."}};
  }
  if (has_id && !is_valid_id(*id)) {
    return Rejected{
        nullptr,
        {error_code::kInvalidRequest, "Invalid Request: \"id\" must be a string or an integer."}};
  }
  if (method == message.end() || !method->is_string()) {
    return Rejected{reply_id,
                    {error_code::kInvalidRequest, "Invalid Request: \"method\" must be a string."}};
  }

  std::string name = method->get<std::string>();
  if (!has_id) return Notification{std::move(name)};

  Json params = nullptr;
  if (const auto found = message.find("params"); found != message.end()) {
    if (!found->is_object()) {
      return Rejected{
          reply_id, {error_code::kInvalidParams, "Invalid params: \"params\" must be an object."}};
    }
    params = std::move(*found);
  }
  return Request{*id, std::move(name), std::move(params)};
}

std::string encode_result(const Json& id, Json result) {
  // Built by moving: a result may carry a package of many megabytes.
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  message["result"] = std::move(result);
  return dump(message);
}

std::string encode_error(const Json& id, const RpcError& error) {
  return dump(Json{{"jsonrpc", "2.0"},
                   {"id", id},
                   {"error", {{"code", error.code}, {"message", error.message}}}});
}

}  // namespace onsetra::mcp
