// Feeds arbitrary bytes, line by line, to an MCP session and checks what every
// line out must hold: one line of JSON, either a JSON-RPC 2.0 object with an
// id and either a result or an error, an array of such (a batch's replies),
// or the one request the server sends, roots/list. The tools' arguments are
// decoded as the server decodes them, but no tool runs: a path could name any
// file of the machine. A call left waiting for the client's roots is answered
// at its deadline before the next line.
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
  std::expected<Json, RpcError> call_tool(std::string_view name, const Json& arguments,
                                          const onsetra::mcp::ClientRoots*) const override {
    const auto source = onsetra::mcp::parse_document_source(arguments);
    const bool flag_valid = name != "prepare_work_package" ||
                            onsetra::mcp::parse_continue_if_established(arguments).has_value();
    return Json{{"content", Json::array()}, {"isError", !source.has_value() || !flag_valid}};
  }
  Json list_resources() const override { return Json::array(); }
  std::expected<Json, RpcError> read_resource(std::string_view uri) const override {
    return Json{{"uri", uri}};
  }
};

void check_message(const Json& message) {
  require(message.is_object());
  require(message.value("jsonrpc", "") == "2.0");
  require(message.contains("id"));
  if (message.contains("method")) {
    require(message.at("method") == "roots/list");
    return;
  }
  require(message.contains("result") != message.contains("error"));
}

void check_line(const std::string& line) {
  require(line.find('\n') == std::string::npos);
  const Json parsed = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return check_message(parsed);
  require(!parsed.empty());
  for (const Json& reply : parsed) check_message(reply);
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
    for (const std::string& out : session.handle_line(line)) check_line(out);
    // Calls still waiting for the roots are answered when their wait is over.
    if (const auto deadline = session.roots_deadline()) {
      for (const std::string& out : session.handle_time(*deadline)) check_line(out);
    }
  }
  return 0;
}
