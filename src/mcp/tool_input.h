// The arguments both Onsetra tools take: the input document as text, as an
// absolute path or as an object the server writes out, and for prepare_work_package whether to go
// on when the target is already established. Every fault names the argument at fault, in words for
// the model that made the call, so it can call again.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "mcp/json_rpc.h"

namespace onsetra::mcp {

// Points into the call's arguments, which outlive the tool's run.
struct InputText {
  std::string_view text;
};

struct InputPath {
  std::string path;
};

// The document the server wrote from the `input` object.
struct WrittenDocument {
  std::string text;
};

struct ToolInput {
  std::variant<InputText, InputPath, WrittenDocument> source;
  bool continue_if_established = false;
};

// `accepts_continue` is false for the check tool, whose schema has no flag;
// an unexpected flag is then ignored like any other unknown argument.
std::expected<ToolInput, std::string> parse_tool_input(const Json& arguments,
                                                       bool accepts_continue);

}  // namespace onsetra::mcp
