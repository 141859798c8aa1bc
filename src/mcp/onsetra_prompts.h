// The prompt a person picks in an agent client to start a change the Onsetra
// way: establish the facts, get the work package, follow it.
#pragma once

#include <expected>
#include <string_view>

#include "mcp/json_rpc.h"

namespace onsetra::mcp {

// The `prompts` array of prompts/list.
Json describe_prompts();

// The result of prompts/get; kInvalidParams only for an unknown prompt. Any
// words for a known prompt make its text: what cannot be used is said there.
std::expected<Json, RpcError> get_onsetra_prompt(std::string_view name, const Json& arguments);

}  // namespace onsetra::mcp
