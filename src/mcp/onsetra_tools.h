// The two tools an agent calls before it starts work: prepare_work_package
// runs the whole pipeline, check_onsetra_input runs it too and says only
// whether the document is accepted. Both read a path only where the access
// allows, with the desktop command's error texts.
#pragma once

#include "mcp/input_access.h"
#include "mcp/json_rpc.h"

namespace onsetra::mcp {

// The `tools` array of tools/list: names, titles, descriptions, schemas and
// annotations.
Json describe_tools();

// The tools/call results. Arguments the model got wrong, an input that
// cannot be read and (for prepare_work_package) a refused input are results
// with isError true, never protocol errors. `roots` are the client's, or null.
Json prepare_work_package(const Json& arguments, const InputAccess& access,
                          const ClientRoots* roots);
Json check_onsetra_input(const Json& arguments, const InputAccess& access,
                         const ClientRoots* roots);

}  // namespace onsetra::mcp
