// The bridge's side of a page call: find the handler by its exact name and
// decode its arguments. Everything the page could get wrong is answered here as
// an error text, before a handler shows a dialog or touches a file.
#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands.h"
#include "core/failure_texts.h"

namespace onsetra {
namespace {

using Json = nlohmann::json;

// The page passes no arguments to run_onsetra_file, which may reach us as an
// empty text rather than "{}".
std::expected<Json, std::string> decode_arguments(std::string_view command,
                                                  std::string_view arguments_json) {
  if (arguments_json.empty()) return Json::object();
  Json arguments = Json::parse(arguments_json, nullptr, /*allow_exceptions=*/false);
  if (arguments.is_discarded()) {
    return std::unexpected("Arguments for command '" + std::string(command) +
                           "' are not valid JSON.");
  }
  if (!arguments.is_object()) {
    return std::unexpected("Arguments for command '" + std::string(command) +
                           "' must be a JSON object.");
  }
  return arguments;
}

// run_onsetra_file reads nothing of its argument object, whatever it holds.
CommandAnswer run_ignoring_arguments(const Json& /*arguments*/, DialogService& dialogs,
                                     FileSystem& files) {
  return run_onsetra_file(dialogs, files);
}

// save_onsetra_package saves the text of its xml argument as it is.
CommandAnswer save_xml_argument(const Json& arguments, DialogService& dialogs, FileSystem& files) {
  const auto xml = arguments.find("xml");
  if (xml == arguments.end() || !xml->is_string()) {
    return std::unexpected("save_onsetra_package needs a text argument 'xml'.");
  }
  return save_onsetra_package(dialogs, files, xml->get_ref<const std::string&>());
}

// One command the page can call: its exact name, and its handler given the
// decoded argument object.
struct Command {
  std::string_view name;
  CommandAnswer (*run)(const Json& arguments, DialogService& dialogs, FileSystem& files);
};

constexpr Command kCommands[] = {
    {"run_onsetra_file", run_ignoring_arguments},
    {"save_onsetra_package", save_xml_argument},
};

CommandAnswer route_command(std::string_view command, std::string_view arguments_json,
                            DialogService& dialogs, FileSystem& files) {
  const auto* found = std::ranges::find(kCommands, command, &Command::name);
  if (found == std::end(kCommands)) {
    return std::unexpected("Unknown command '" + std::string(command) + "'.");
  }

  const auto arguments = decode_arguments(command, arguments_json);
  if (!arguments) return std::unexpected(arguments.error());
  return found->run(*arguments, dialogs, files);
}

}  // namespace

// The bridge calls this from the toolkit's C callbacks, which no exception may
// cross: whatever a command throws becomes its error answer.
CommandAnswer dispatch_command(std::string_view command, std::string_view arguments_json,
                               DialogService& dialogs, FileSystem& files) {
  try {
    return route_command(command, arguments_json, dialogs, files);
  } catch (...) {
    return std::unexpected(describe_command_failure(std::current_exception()));
  }
}

std::string describe_command_failure(const std::exception_ptr& failure) {
  if (!failure) return failure_texts::kInternalError;
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return failure_texts::kOutOfMemory;
  } catch (const std::exception& error) {
    return std::string(failure_texts::kInternalErrorPrefix) + error.what();
  } catch (...) {
    return failure_texts::kInternalError;
  }
}

}  // namespace onsetra
