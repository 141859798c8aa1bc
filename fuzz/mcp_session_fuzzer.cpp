// Feeds arbitrary bytes, line by line, to an MCP session and checks what every
// reply must hold: one line of JSON, a JSON-RPC 2.0 object with an id and
// either a result or an error. The tools' arguments are decoded as the server
// decodes them, but no tool runs: a path could name any file of the machine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mcp/mcp_session.h"
#include "mcp/tool_input.h"

namespace {

using onsetra::mcp::Json;
using onsetra::mcp::RpcError;

void require(bool holds) {
  if (!holds) std::abort();
}

class ArgumentsOnly final : public onsetra::mcp::ToolsAndResources {
 public:
  Json list_tools() const override { return Json::array(); }
  std::expected<Json, RpcError> call_tool(std::string_view name,
                                          const Json& arguments) const override {
    const auto input = onsetra::mcp::parse_tool_input(arguments, name == "prepare_work_package");
    if (!input) return std::unexpected(input.error());
    return Json{{"content", Json::array()}, {"isError", false}};
  }
  Json list_resources() const override { return Json::array(); }
  std::expected<Json, RpcError> read_resource(std::string_view uri) const override {
    return Json{{"uri", uri}};
  }
};

void check_reply(const std::string& reply) {
  require(reply.find('\n') == std::string::npos);
  const Json parsed = Json::parse(reply, nullptr, /*allow_exceptions=*/false);
  require(parsed.is_object());
  require(parsed.value("jsonrpc", "") == "2.0");
  require(parsed.contains("id"));
  require(parsed.contains("result") != parsed.contains("error"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ArgumentsOnly offer;
  onsetra::mcp::McpSession session(offer, {"fuzz", "1", ""});
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (const auto reply = session.handle_line(line)) check_reply(*reply);
  }
  return 0;
}
