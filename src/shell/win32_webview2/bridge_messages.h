// The messages between the page's bridge script (command_bridge.js) and the
// shell, carried as JSON over the web view's message channel. A call is
// {"id": number, "command": text, "arguments": JSON text of the argument
// object}; its answer is {"id", "ok": true, "value": text} or
// {"id", "ok": false, "error": text}. The id pairs each answer with its call,
// so calls that overlap resolve and reject independently. Platform-neutral.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace onsetra {

struct BridgeCall {
  std::int64_t id = 0;
  std::string command;
  std::string arguments_json;
};

// A message with a usable id but not the shape of a call: answered with an
// error, so that the page's promise does not wait for ever.
struct MalformedCall {
  std::int64_t id = 0;
};

// Anything else (no object, no id) is no call at all and gets no answer.
using ReceivedMessage = std::variant<std::monostate, MalformedCall, BridgeCall>;

inline constexpr const char* kMalformedCallText = "Malformed command call.";

ReceivedMessage read_bridge_message(std::string_view json);

// The answer's JSON text; a text that is not UTF-8 has such bytes replaced.
std::string bridge_answer(std::int64_t id, bool ok, std::string_view text);

}  // namespace onsetra
