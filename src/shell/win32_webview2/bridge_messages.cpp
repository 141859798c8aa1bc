#include "shell/win32_webview2/bridge_messages.h"

#include <nlohmann/json.hpp>

namespace onsetra {
namespace {

// The bridge numbers its calls from 1 upwards; an id must survive the trip
// through a JavaScript number unchanged.
constexpr std::int64_t kLargestExactId = (std::int64_t{1} << 53) - 1;

std::optional<std::int64_t> call_id(const nlohmann::json& message) {
  const auto id = message.find("id");
  if (id == message.end() || !id->is_number_integer()) return std::nullopt;
  const auto value = id->get<std::int64_t>();
  if (value < 1 || value > kLargestExactId) return std::nullopt;
  return value;
}

}  // namespace

ReceivedMessage read_bridge_message(std::string_view json) {
  // No exceptions: a malformed text is a discarded value. Nesting is bounded by
  // the message size the web view accepts, and the parser is iterative.
  const auto message = nlohmann::json::parse(json, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::monostate{};
  const auto id = call_id(message);
  if (!id) return std::monostate{};
  const auto command = message.find("command");
  const auto arguments = message.find("arguments");
  if (command == message.end() || !command->is_string() || arguments == message.end() ||
      !arguments->is_string()) {
    return MalformedCall{*id};
  }
  return BridgeCall{*id, command->get<std::string>(), arguments->get<std::string>()};
}

std::string bridge_answer(std::int64_t id, bool ok, std::string_view text) {
  nlohmann::json answer{{"id", id}, {"ok", ok}, {ok ? "value" : "error", text}};
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace onsetra
