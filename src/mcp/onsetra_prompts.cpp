/*
 * Lists the one prompt on offer and writes its text. A prompts/get goes through
 * get_onsetra_prompt, which checks the name; read_words then sorts the client's strings into a
 * change and an executor, and prepare_change_text sets them into fixed instructions. Nothing is
 * kept between calls. The words partly view the JSON they came from, so they are used up while
 * that JSON still stands.
 */
#include "mcp/onsetra_prompts.h"

#include <algorithm>
#include <string>

#include "core/input_values.h"
#include "core/plain_text.h"

namespace onsetra::mcp {
namespace {

// The list and the name check both read this constant, so the name offered is the name accepted.
constexpr std::string_view kPrepareChange = "prepare_change";
constexpr std::string_view kDefaultExecutor = "CODEX_OR_WORK";

// The words a person typed, as far as the client passed them on. Clients
// that fill a prompt's arguments from a typed line give each argument one
// word, so a sentence arrives cut short and its second word as the executor:
// a word that is no executor is read as part of the change, never refused.
struct PromptWords {
  std::string change;
  // A view of the default or of a string inside the arguments, so a PromptWords must not outlive
  // them; the other two members are copies.
  std::string_view executor = kDefaultExecutor;
  std::string not_an_executor;
};

// A missing member, one that is no string, and arguments that are no object all give an empty
// view, so callers test only for emptiness.
std::string_view string_argument(const Json& arguments, std::string_view name) {
  const auto found = arguments.find(name);
  if (found == arguments.end() || !found->is_string()) return {};
  return trim_text(found->get_ref<const std::string&>());
}

// With change "rename" and executor "the", the change becomes "rename the", the executor stays
// CODEX_OR_WORK and not_an_executor holds "the".
PromptWords read_words(const Json& arguments) {
  PromptWords words;
  words.change = string_argument(arguments, "change");
  const std::string_view executor = string_argument(arguments, "executor");
  if (executor.empty()) return words;
  if (std::ranges::find(input_values::kExecutors, executor) != input_values::kExecutors.end()) {
    words.executor = executor;
    return words;
  }
  words.not_an_executor = executor;
  // The space goes only between words: when no change came, the stray word alone becomes the
  // change.
  if (!words.change.empty()) words.change.push_back(' ');
  words.change.append(executor);
  return words;
}

// Written for the model that receives it: what arrived, what could not be
// used, then the steps in the order to take them, each short.
std::string prepare_change_text(const PromptWords& words) {
  std::string text =
      "Before changing any code, get a bounded work package from Onsetra for this change:\n\n";
  // Empty only when neither argument gave a word for the change, since read_words has already
  // added a word that is no executor.
  if (words.change.empty()) {
    text.append("(No change was given: ask the person which change they want before going on.)");
  } else {
    text.append(words.change);
  }
  text.append("\n\n");
  // The word already stands at the end of the change above; this note only tells the model why.
  if (!words.not_an_executor.empty()) {
    text.append("\"");
    text.append(words.not_an_executor);
    text.append(
        "\" is not an executor (CODEX, WORK or CODEX_OR_WORK), so it was read as part of the "
        "change.\n");
  }
  text.append(
      "If the change looks cut short (some clients pass on only the first words typed), confirm "
      "the whole change with the person before going on.\n\n"
      "1. Inspect the repository read-only (read and search; change nothing) to establish the "
      "facts the change touches: each capability, connection or constraint, with its state "
      "(EXISTS, WORKING, PREVIOUSLY_WORKING, NOT_PRESENT or UNKNOWN) and its location (a file, "
      "folder or component). What you cannot establish is an unknown.\n"
      "2. Name the one target fact the change is about: a capability or a connection.\n"
      "3. Call prepare_work_package with the input object: executor ");
  // Either the default or a listed executor, as read_words let nothing else through, so it can
  // stand in the instruction as a value.
  text.append(words.executor);
  text.append(
      ", user_intent, current_state, requested_change (target_ref and text), facts, constraints "
      "and unknowns.\n"
      "4. Do what the result's next_step says. If the outcome is no_work_required, stop: tell "
      "the person the target already works and ask before doing anything more. If it is "
      "refused, correct the input as the message says and call again. If it is package_ready, "
      "follow the package exactly: only its allowed scope, its one unit of work, its acceptance "
      "and stop conditions; then fill in its completion report.");
  return text;
}

}  // namespace

// "required" is only told to the client: get_onsetra_prompt still answers without a change, with
// text that asks for one.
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
  if (name != kPrepareChange) {
    return std::unexpected(RpcError{error_code::kInvalidParams,
                                    "Invalid params: unknown prompt " + std::string(name)});
  }
  return Json{
      {"description", "Prepare a change with Onsetra"},
      {"messages", Json::array({{{"role", "user"},
                                 {"content",
                                  {{"type", "text"},
                                   {"text", prepare_change_text(read_words(arguments))}}}}})}};
}

}  // namespace onsetra::mcp
