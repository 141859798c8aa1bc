#include "mcp/onsetra_prompts.h"

#include <algorithm>
#include <string>

#include "core/input_values.h"

namespace onsetra::mcp {
namespace {

constexpr std::string_view kPrepareChange = "prepare_change";
constexpr std::string_view kDefaultExecutor = "CODEX_OR_WORK";

RpcError invalid(const std::string& message) {
  return {error_code::kInvalidParams, "Invalid params: " + message};
}

// Written for the model that receives it: the steps in the order to take
// them, each short.
std::string prepare_change_text(std::string_view change, std::string_view executor) {
  std::string text =
      "Before changing any code, get a bounded work package from Onsetra for this change:\n\n";
  text.append(change);
  text.append(
      "\n\n"
      "1. Inspect the repository read-only (read and search; change nothing) to establish the "
      "facts the change touches: each capability, connection or constraint, with its state "
      "(EXISTS, WORKING, PREVIOUSLY_WORKING, NOT_PRESENT or UNKNOWN) and its location (a file, "
      "folder or component). What you cannot establish is an unknown.\n"
      "2. Name the one target fact the change is about: a capability or a connection.\n"
      "3. Call prepare_work_package with the input object: executor ");
  text.append(executor);
  text.append(
      ", user_intent, current_state, requested_change (target_ref and text), facts, constraints "
      "and unknowns.\n"
      "4. If the outcome is no_work_required, stop: tell the user the target already works and "
      "ask before doing anything more. If it is refused, correct the input as the message says "
      "and call again. If it is package_ready, follow the package exactly: only its allowed "
      "scope, its one unit of work, its acceptance and stop conditions; then fill in its "
      "completion report.");
  return text;
}

}  // namespace

Json describe_prompts() {
  return Json::array(
      {{{"name", kPrepareChange},
        {"title", "Prepare a change with Onsetra"},
        {"description",
         "Establish the facts a change touches, get a bounded work package and follow it."},
        {"arguments", Json::array({{{"name", "change"},
                                    {"description", "The change you want, in words."},
                                    {"required", true}},
                                   {{"name", "executor"},
                                    {"description", "CODEX, WORK or CODEX_OR_WORK (the default)."},
                                    {"required", false}}})}}});
}

std::expected<Json, RpcError> get_onsetra_prompt(std::string_view name, const Json& arguments) {
  if (name != kPrepareChange)
    return std::unexpected(invalid("unknown prompt " + std::string(name)));
  const auto change = arguments.find("change");
  if (change == arguments.end() || change->get_ref<const std::string&>().empty()) {
    return std::unexpected(invalid("the argument change is required."));
  }
  std::string_view executor = kDefaultExecutor;
  if (const auto given = arguments.find("executor"); given != arguments.end()) {
    executor = given->get_ref<const std::string&>();
    if (std::ranges::find(input_values::kExecutors, executor) == input_values::kExecutors.end()) {
      return std::unexpected(invalid("executor must be CODEX, WORK or CODEX_OR_WORK."));
    }
  }
  return Json{{"description", "Prepare a change with Onsetra"},
              {"messages",
               Json::array({{{"role", "user"},
                             {"content",
                              {{"type", "text"},
                               {"text", prepare_change_text(change->get_ref<const std::string&>(),
                                                            executor)}}}}})}};
}

}  // namespace onsetra::mcp
