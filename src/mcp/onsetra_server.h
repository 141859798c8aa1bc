// What onsetra-mcp offers a client: the two tools and, as resources, the
// example inputs and the published schemas built into the program.
#pragma once

#include <optional>
#include <string_view>

#include "mcp/heavy_call_notice.h"
#include "mcp/input_access.h"
#include "mcp/mcp_session.h"

namespace onsetra::mcp {

class OnsetraServer final : public ToolsAndResources {
 public:
  // Every tool call is noted in `heavy_calls`, when given: the one call that
  // may hold a large document while it runs.
  explicit OnsetraServer(InputAccess access, HeavyCallNotice* heavy_calls = nullptr)
      : access_(std::move(access)), heavy_calls_(heavy_calls) {}
  Json list_tools() const override;
  std::expected<Json, RpcError> call_tool(std::string_view name, const Json& arguments,
                                          const ClientRoots* roots) const override;
  std::optional<Json> arguments_awaiting_roots(std::string_view name,
                                               const Json& arguments) const override;
  void settle_roots(ClientRoots& roots) const override;
  Json list_resources() const override;
  std::expected<Json, RpcError> read_resource(std::string_view uri) const override;
  Json list_prompts() const override;
  std::expected<Json, RpcError> get_prompt(std::string_view name,
                                           const Json& arguments) const override;

 private:
  InputAccess access_;
  HeavyCallNotice* heavy_calls_;
};

// The name, version and instructions onsetra-mcp announces in initialize.
ServerIdentity onsetra_identity();

}  // namespace onsetra::mcp
