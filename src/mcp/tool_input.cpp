#include "mcp/tool_input.h"

#include <filesystem>

namespace onsetra::mcp {
namespace {

std::unexpected<std::string> invalid(std::string_view message) {
  return std::unexpected("Invalid arguments: " + std::string(message));
}

}  // namespace

std::expected<ToolInput, std::string> parse_tool_input(const Json& arguments,
                                                       bool accepts_continue) {
  const auto xml = arguments.find("input_xml");
  const auto path = arguments.find("input_path");
  const bool has_xml = xml != arguments.end();
  const bool has_path = path != arguments.end();
  if (has_xml && has_path) return invalid("give only one of input_xml and input_path, not both.");
  if (!has_xml && !has_path) return invalid("missing input_xml or input_path; give exactly one.");

  ToolInput input;
  if (has_xml) {
    if (!xml->is_string()) return invalid("input_xml must be a string.");
    input.source = InputText{xml->get_ref<const std::string&>()};
  } else {
    if (!path->is_string()) return invalid("input_path must be a string.");
    std::string value = path->get<std::string>();
    // A NUL would cut the path short when it is handed to the system.
    if (value.find('\0') != std::string::npos) {
      return invalid("input_path must not contain a NUL character.");
    }
    // "/..." on POSIX; "C:\..." or "\\server\share\..." on Windows.
    if (!std::filesystem::path(value).is_absolute()) {
      return invalid("input_path must be an absolute path.");
    }
    input.source = InputPath{std::move(value)};
  }

  if (accepts_continue) {
    if (const auto flag = arguments.find("continue_if_established"); flag != arguments.end()) {
      if (!flag->is_boolean()) return invalid("continue_if_established must be a boolean.");
      input.continue_if_established = flag->get<bool>();
    }
  }
  return input;
}

}  // namespace onsetra::mcp
