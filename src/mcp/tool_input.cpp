/*
 * Turns the JSON arguments of a tool call into checked values, or into a refusal text that starts,
 * with one exception, with "Invalid arguments: ". parse_document_source first settles which of the
 * three document arguments is given, and only then looks at that one's type and content.
 * reads_a_file answers separately, from the same arguments and without refusing anything, whether
 * a path would be read. Nothing here opens a file or keeps state between calls.
 */
#include "mcp/tool_input.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "mcp/input_object.h"

namespace onsetra::mcp {
namespace {

// Whether `key` is among the arguments and not null.
bool is_given(const Json& arguments, std::string_view key) {
  const auto found = arguments.find(key);
  return found != arguments.end() && !found->is_null();
}

}  // namespace

std::unexpected<std::string> invalid_arguments(std::string_view message) {
  return std::unexpected("Invalid arguments: " + std::string(message));
}

std::vector<bool> given_arguments(const Json& arguments,
                                  std::initializer_list<std::string_view> keys) {
  // True only when not one of the keys has a non-null value. With input_xml null and input_path
  // "/a.xml" the result is {false, true, false}; with input_xml null alone it is {true, false,
  // false}, so the caller goes on to report the wrong type instead of a missing document.
  const bool nulls_count =
      std::ranges::none_of(keys, [&](std::string_view key) { return is_given(arguments, key); });
  std::vector<bool> given;
  given.reserve(keys.size());
  for (const std::string_view key : keys) {
    given.push_back(nulls_count ? arguments.contains(key) : is_given(arguments, key));
  }
  return given;
}

std::expected<std::string, std::string> checked_path(std::string value, std::string_view name) {
  // A NUL would cut the path short when it is handed to the system.
  if (value.find('\0') != std::string::npos) {
    return invalid_arguments(fmt::format("{} must not contain a NUL character.", name));
  }
  // "/..." on POSIX; "C:\..." or "\\server\share\..." on Windows.
  if (!std::filesystem::path(value).is_absolute()) {
    return invalid_arguments(fmt::format("{} must be an absolute path.", name));
  }
  return value;
}

std::expected<DocumentSource, std::string> parse_document_source(const Json& arguments,
                                                                 std::size_t limit) {
  // The results come back in the order of the keys, so the indexes below depend on this list.
  const std::vector<bool> given = given_arguments(arguments, {"input_xml", "input_path", "input"});
  const bool has_xml = given[0];
  const bool has_path = given[1];
  const bool has_object = given[2];
  // Two nulls and no value count as two given, and are refused as several.
  const int count = int{has_xml} + int{has_path} + int{has_object};
  if (count > 1) {
    return invalid_arguments("give only one of input_xml, input_path and input, not several.");
  }
  if (count == 0) {
    return invalid_arguments(
        "missing the document: give exactly one of input_xml, input_path and input.");
  }

  if (has_object) {
    auto document = write_input_document(arguments.at("input"), limit);
    // Recognised by comparing the text, so this refusal goes out as it is, without the "Invalid
    // arguments: " prefix.
    if (!document) {
      // Too large is the reader's own refusal, as for a document given whole.
      if (document.error() == too_large_refusal(limit)) return std::unexpected(document.error());
      return invalid_arguments(document.error());
    }
    return WrittenDocument{std::move(*document)};
  }
  if (has_xml) {
    const Json& xml = arguments.at("input_xml");
    if (!xml.is_string()) return invalid_arguments("input_xml must be a string.");
    // A reference, not a copy: the view stays valid only as long as `arguments` does.
    return InputText{xml.get_ref<const std::string&>()};
  }
  // Exactly one argument is given and it is neither of the others, so the key is present and at()
  // cannot throw.
  const Json& path = arguments.at("input_path");
  if (!path.is_string()) return invalid_arguments("input_path must be a string.");
  auto value = checked_path(path.get<std::string>(), "input_path");
  if (!value) return std::unexpected(std::move(value.error()));
  return InputPath{std::move(*value)};
}

bool reads_a_file(const Json& arguments) {
  // A path of another type does not count, null included.
  const auto is_path = [&](std::string_view name) {
    const auto path = arguments.find(name);
    return path != arguments.end() && path->is_string();
  };
  // A null beside the path counts as absent, as in given_arguments; a non-null document beside it
  // makes the call one that is refused, so no file is read.
  return (is_path("input_path") && !is_given(arguments, "input_xml") &&
          !is_given(arguments, "input")) ||
         (is_path("package_path") && !is_given(arguments, "package_xml"));
}

std::expected<bool, std::string> parse_continue_if_established(const Json& arguments) {
  return parse_flag(arguments, "continue_if_established");
}

std::expected<bool, std::string> parse_flag(const Json& arguments, std::string_view name) {
  const auto flag = arguments.find(name);
  // Only a missing key means false; an explicit null is not a boolean and is refused.
  if (flag == arguments.end()) return false;
  if (!flag->is_boolean()) return invalid_arguments(std::string(name) + " must be a boolean.");
  return flag->get<bool>();
}

}  // namespace onsetra::mcp
