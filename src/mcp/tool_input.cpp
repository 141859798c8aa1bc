#include "mcp/tool_input.h"

#include <filesystem>

#include "mcp/input_object.h"

namespace onsetra::mcp {
namespace {

std::unexpected<std::string> invalid(std::string_view message) {
  return std::unexpected("Invalid arguments: " + std::string(message));
}

// Whether `key` is among the arguments and not null.
bool is_given(const Json& arguments, const char* key) {
  const auto found = arguments.find(key);
  return found != arguments.end() && !found->is_null();
}

}  // namespace

std::expected<DocumentSource, std::string> parse_document_source(const Json& arguments,
                                                                 std::size_t limit) {
  const auto xml = arguments.find("input_xml");
  const auto path = arguments.find("input_path");
  const auto object = arguments.find("input");
  const int not_null = int{is_given(arguments, "input_xml")} +
                       int{is_given(arguments, "input_path")} + int{is_given(arguments, "input")};
  // With one document given, a null beside it is no second one; with none,
  // a null is a document of the wrong type.
  const bool nulls_count = not_null == 0;
  const bool has_xml = xml != arguments.end() && (nulls_count || !xml->is_null());
  const bool has_path = path != arguments.end() && (nulls_count || !path->is_null());
  const bool has_object = object != arguments.end() && (nulls_count || !object->is_null());
  const int given = int{has_xml} + int{has_path} + int{has_object};
  if (given > 1) return invalid("give only one of input_xml, input_path and input, not several.");
  if (given == 0) {
    return invalid("missing the document: give exactly one of input_xml, input_path and input.");
  }

  if (has_object) {
    auto document = write_input_document(*object, limit);
    if (!document) {
      // Too large is the reader's own refusal, as for a document given whole.
      if (document.error() == too_large_refusal(limit)) return std::unexpected(document.error());
      return invalid(document.error());
    }
    return WrittenDocument{std::move(*document)};
  }
  if (has_xml) {
    if (!xml->is_string()) return invalid("input_xml must be a string.");
    return InputText{xml->get_ref<const std::string&>()};
  }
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
  return InputPath{std::move(value)};
}

bool reads_a_file(const Json& arguments) {
  const auto is_path = [&](std::string_view name) {
    const auto path = arguments.find(name);
    return path != arguments.end() && path->is_string();
  };
  return (is_path("input_path") && !is_given(arguments, "input_xml") &&
          !is_given(arguments, "input")) ||
         (is_path("package_path") && !is_given(arguments, "package_xml"));
}

std::expected<bool, std::string> parse_continue_if_established(const Json& arguments) {
  return parse_flag(arguments, "continue_if_established");
}

std::expected<bool, std::string> parse_flag(const Json& arguments, std::string_view name) {
  const auto flag = arguments.find(name);
  if (flag == arguments.end()) return false;
  if (!flag->is_boolean()) return invalid(std::string(name) + " must be a boolean.");
  return flag->get<bool>();
}

}  // namespace onsetra::mcp
