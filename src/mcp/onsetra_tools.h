// The two tools an agent calls before it starts work: prepare_work_package
// runs the whole pipeline, check_onsetra_input only validates and classifies.
// Both read a path exactly as the desktop command does, with its error texts.
#pragma once

#include "mcp/json_rpc.h"
#include "mcp/tool_input.h"

namespace onsetra::mcp {

// The `tools` array of tools/list: names, titles, descriptions, schemas and
// annotations.
Json describe_tools();

// The tools/call results. A refused input or an unreadable file is a result
// with isError true, never a protocol error.
Json prepare_work_package(const ToolInput& input);
Json check_onsetra_input(const ToolInput& input);

}  // namespace onsetra::mcp
