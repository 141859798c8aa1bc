#include "mcp/mcp_session.h"

#include <algorithm>
#include <exception>
#include <new>
#include <variant>

namespace onsetra::mcp {
namespace {

RpcError out_of_memory() {
  return {error_code::kInternalError, "Internal error: out of memory."};
}

RpcError invalid_params(std::string message) {
  return {error_code::kInvalidParams, std::move(message)};
}

// The string member `key` of `params`, or nothing.
const std::string* string_member(const Json& params, const char* key) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(key);
  if (found == params.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

}  // namespace

McpSession::McpSession(const ToolsAndResources& offer, ServerIdentity identity)
    : offer_(offer), identity_(std::move(identity)) {}

std::string McpSession::reject_oversized_line() {
  return encode_error(nullptr, {error_code::kInvalidRequest,
                                "Invalid Request: the message is larger than 64 MiB and was "
                                "not read."});
}

std::string McpSession::reject_line_out_of_memory() {
  return encode_error(nullptr, out_of_memory());
}

std::optional<std::string> McpSession::handle_line(std::string_view line) {
  called_tool_ = false;
  // Blank lines carry no message; answering them would only confuse a client.
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return std::nullopt;

  // Whatever fails below, even allocation, ends as an error reply: to the
  // request when it was read, else with a null id.
  Json id = nullptr;
  try {
    Incoming incoming = decode_message(line);
    if (const auto* rejected = std::get_if<Rejected>(&incoming)) {
      return encode_error(rejected->id, rejected->error);
    }
    // Notifications (initialized, cancelled, anything else) need nothing
    // from us: every call is answered before the next line is read.
    const auto* request = std::get_if<Request>(&incoming);
    if (request == nullptr) return std::nullopt;
    id = request->id;
    auto result = answer(*request);
    if (!result) return encode_error(id, result.error());
    return encode_result(id, std::move(*result));
  } catch (const std::bad_alloc&) {
    return encode_error(id, out_of_memory());
  } catch (const std::exception& error) {
    return encode_error(
        id, {error_code::kInternalError, std::string("Internal error: ") + error.what()});
  }
}

std::expected<Json, RpcError> McpSession::answer(const Request& request) {
  const std::string& method = request.method;
  if (method == "initialize") return initialize(request.params);
  if (method == "ping") return Json::object();
  if (!initialized_) {
    return std::unexpected(RpcError{error_code::kInvalidRequest,
                                    "Invalid Request: the session is not initialized; send "
                                    "initialize first."});
  }

  if (method == "tools/list") return Json{{"tools", offer_.list_tools()}};
  if (method == "tools/call") {
    const std::string* name = string_member(request.params, "name");
    if (name == nullptr)
      return std::unexpected(invalid_params("Invalid params: \"name\" must be a string."));
    Json arguments = Json::object();
    if (const auto found = request.params.find("arguments"); found != request.params.end()) {
      if (!found->is_object()) {
        return std::unexpected(invalid_params("Invalid params: \"arguments\" must be an object."));
      }
      called_tool_ = true;
      return offer_.call_tool(*name, *found);
    }
    called_tool_ = true;
    return offer_.call_tool(*name, arguments);
  }
  if (method == "resources/list") return Json{{"resources", offer_.list_resources()}};
  if (method == "resources/templates/list") return Json{{"resourceTemplates", Json::array()}};
  if (method == "resources/read") {
    const std::string* uri = string_member(request.params, "uri");
    if (uri == nullptr)
      return std::unexpected(invalid_params("Invalid params: \"uri\" must be a string."));
    return offer_.read_resource(*uri);
  }
  return std::unexpected(RpcError{error_code::kMethodNotFound, "Method not found: " + method});
}

Json McpSession::initialize(const Json& params) {
  std::string_view version = kSupportedProtocolVersions.front();
  if (const std::string* asked = string_member(params, "protocolVersion")) {
    const auto* known =
        std::find(kSupportedProtocolVersions.begin(), kSupportedProtocolVersions.end(), *asked);
    if (known != kSupportedProtocolVersions.end()) version = *known;
  }
  initialized_ = true;

  Json result = {
      {"protocolVersion", version},
      {"capabilities",
       {{"tools", {{"listChanged", false}}},
        {"resources", {{"subscribe", false}, {"listChanged", false}}}}},
      {"serverInfo", {{"name", identity_.name}, {"version", identity_.version}}},
  };
  if (!identity_.instructions.empty()) result["instructions"] = identity_.instructions;
  return result;
}

}  // namespace onsetra::mcp
