// The two tools an agent calls before it starts work: prepare_work_package
// runs the whole pipeline, check_onsetra_input runs it too and says only
// whether the document is accepted. Both read a path only where the access
// allows, with the desktop command's error texts.
#pragma once

#include <string_view>

#include "mcp/input_access.h"
#include "mcp/json_rpc.h"

namespace onsetra::mcp {

// One tool: what tools/list shows of it and what tools/call runs. The result
// of `run` answers arguments the model got wrong, an input that cannot be read
// and (for prepare_work_package) a refused input with isError true, never as
// protocol errors. `roots` are the client's, or null.
struct OnsetraTool {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  Json (*input_schema)();
  Json (*output_schema)();
  Json (*run)(const Json& arguments, const InputAccess& access, const ClientRoots* roots);
};

// The tool called `name`, or null.
const OnsetraTool* find_tool(std::string_view name);

// The `tools` array of tools/list: names, titles, descriptions, schemas and
// annotations, from the table.
Json describe_tools();

}  // namespace onsetra::mcp
