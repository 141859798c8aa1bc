/*
 * Checks a tool call's arguments one group at a time, hands the package text, the report and the
 * optional list of changed files to review_completion, and wraps the outcome as a tool result. The
 * helpers return std::expected, and the first error ends the call through refused, so the review
 * runs only on inputs that passed. Both kinds of result carry a next_step; isError tells a refused
 * call from a finished review. The two schemas describe these shapes and must change along with
 * them.
 */
#include "mcp/review_tool.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/changed_paths.h"
#include "core/completion_review.h"
#include "core/review_json.h"
#include "fs/text_files.h"
#include "mcp/tool_input.h"

namespace onsetra::mcp {
namespace {

// One sentence per outcome: what the model does next.
constexpr std::string_view kNextAccepted = "Nothing to fix: tell the person the work is accepted.";
constexpr std::string_view kNextWithWarnings =
    "Tell the person the work is accepted and show them each warning to judge.";
constexpr std::string_view kNextRejected =
    "Do not call the work done: fix what each error names (or correct the report), then review "
    "again.";
// Used by refused alone, so it also follows an error from review_completion itself, not just a
// malformed argument.
constexpr std::string_view kNextRefused =
    "Correct the arguments as the message says and call again.";

// The message goes out twice, as plain text and as structured content, so a client that reads only
// one of them still learns the reason.
Json refused(const std::string& message) {
  Json result = Json::object();
  result["content"] = Json::array({Json{{"type", "text"}, {"text", message}}});
  result["structuredContent"] = {{"message", message}, {"next_step", kNextRefused}};
  result["isError"] = true;
  return result;
}

// Exactly one of two arguments, a string unless `second_is_object` names the
// second as an object; a null beside the one given counts as absent.
std::expected<const Json*, std::string> one_of(const Json& arguments, std::string_view first,
                                               std::string_view second, bool second_is_object) {
  const std::vector<bool> given = given_arguments(arguments, {first, second});
  // Equal flags mean both or neither was given; either way there is no single value to pick.
  if (given[0] == given[1]) {
    return invalid_arguments(std::string("give exactly one of ") + std::string(first) + " and " +
                             std::string(second) + ".");
  }
  const Json& value = arguments.at(given[0] ? first : second);
  if (given[0] && !value.is_string()) {
    return invalid_arguments(std::string(first) + " must be a string.");
  }
  if (given[1] && !second_is_object && !value.is_string()) {
    return invalid_arguments(std::string(second) + " must be a string.");
  }
  if (given[1] && second_is_object && !value.is_object()) {
    return invalid_arguments(std::string(second) + " must be an object.");
  }
  // Points into `arguments`, so the caller must use it while that object is alive and unchanged.
  return &value;
}

// Yields the package's text from whichever argument was given. The presence of package_xml picks
// the branch, and one_of then refuses the call if package_path came along too.
std::expected<std::string, std::string> package_text(const Json& arguments,
                                                     const InputAccess& access,
                                                     const ClientRoots* roots) {
  if (given_arguments(arguments, {"package_xml", "package_path"})[0]) {
    const auto xml = one_of(arguments, "package_xml", "package_path", false);
    if (!xml) return std::unexpected(xml.error());
    // one_of has established that this is a string, which get_ref needs; the reference lets the
    // size be checked before the text is copied.
    const std::string& text = (*xml)->get_ref<const std::string&>();
    if (text.size() > access.max_input_bytes) {
      return std::unexpected("package_xml is refused: " +
                             describe_input_too_large(access.max_input_bytes));
    }
    return text;
  }
  // package_xml is absent here, so one_of either returns the path or reports that neither argument
  // was given.
  const auto path = one_of(arguments, "package_xml", "package_path", false);
  if (!path) return std::unexpected(path.error());
  const auto text = checked_path((*path)->get<std::string>(), "package_path");
  if (!text) return std::unexpected(text.error());
  return read_allowed_file(*text, kPackagePathArgument, access, roots);
}

std::expected<ReportReading, std::string> report_reading(const Json& arguments,
                                                         const InputAccess& access) {
  const auto given = one_of(arguments, "report", "report_object", true);
  if (!given) return std::unexpected(given.error());
  // The type tells which argument came: one_of lets `report` through only as a string and
  // `report_object` only as an object.
  if ((*given)->is_object()) return read_report_object(**given);
  const std::string& text = (*given)->get_ref<const std::string&>();
  // A text of exactly max_input_bytes still passes; one byte more is refused before any parsing.
  if (text.size() > access.max_input_bytes) {
    return std::unexpected("report is refused: " +
                           describe_input_too_large(access.max_input_bytes));
  }
  return read_report_text(text);
}

// Keeps "not given" apart from "nothing changed": a missing key gives an empty optional, while []
// gives a list with no entries. An explicit null is not an array and is refused.
std::expected<std::optional<std::vector<std::string>>, std::string> changed_files(
    const Json& arguments) {
  const auto files = arguments.find("changed_files");
  if (files == arguments.end()) return std::nullopt;
  if (!files->is_array()) return invalid_arguments("changed_files must be an array of paths.");
  std::vector<std::string> paths;
  paths.reserve(files->size());
  for (const Json& file : *files) {
    // One entry of another type refuses the whole call, so the review does not run on a shortened
    // list.
    if (!file.is_string()) return invalid_arguments("changed_files must be an array of paths.");
    paths.push_back(file.get<std::string>());
  }
  return paths;
}

std::string_view next_step(ReviewVerdict verdict) {
  switch (verdict) {
    case ReviewVerdict::Accepted:
      return kNextAccepted;
    case ReviewVerdict::AcceptedWithWarnings:
      return kNextWithWarnings;
    // Leaves the switch for the return below, which also gives the function a value on every path.
    // With no default label, compilers that check enum switches can point out a newly added
    // verdict.
    case ReviewVerdict::Rejected:
      break;
  }
  return kNextRejected;
}

}  // namespace

// Marks nothing as required: the either-or pairs are enforced by one_of when the call runs.
Json review_input_schema() {
  const Json text = {{"type", "string"}};
  return {
      {"type", "object"},
      {"properties",
       {{"package_xml", text},
        {"package_path", {{"type", "string"}, {"description", "Absolute; read as input_path."}}},
        {"report", {{"type", "string"}, {"description", "The executor's filled report."}}},
        {"report_object",
         {{"type", "object"}, {"description", "{status, changed, verified, blocker}"}}},
        {"changed_files", {{"type", "array"}, {"items", text}}}}}};
}

// Covers reviews and refusals with one shape. Only next_step is required, because a refusal has
// just that and message. Additional properties are forbidden, so a new top-level key in the result
// has to be listed here too.
Json review_output_schema() {
  const Json text = {{"type", "string"}};
  return {{"type", "object"},
          {"properties",
           {{"verdict",
             {{"type", "string"}, {"enum", {"accepted", "accepted_with_warnings", "rejected"}}}},
            {"report", {{"type", {"object", "null"}}}},
            {"findings",
             {{"type", "array"},
              {"items",
               {{"type", "object"},
                {"properties",
                 {{"code", text},
                  {"severity", {{"type", "string"}, {"enum", {"error", "warning"}}}},
                  {"message", text},
                  {"path", text},
                  {"fact", text}}},
                {"required", {"code", "severity", "message"}}}}}},
            {"next_step", text},
            {"message", text}}},
          {"required", {"next_step"}},
          {"additionalProperties", false}};
}

Json review_completion_report(const Json& arguments, const InputAccess& access,
                              const ClientRoots* roots) {
  // Not const, because the reading is moved into the review below. The package comes last of the
  // three, so a bad report or file list is refused before package_path is read.
  auto reading = report_reading(arguments, access);
  if (!reading) return refused(reading.error());
  const auto changed = changed_files(arguments);
  if (!changed) return refused(changed.error());
  const auto package = package_text(arguments, access, roots);
  if (!package) return refused(package.error());

  const auto result = review_completion(*package, std::move(*reading), *changed);
  if (!result) return refused(result.error());
  Json structured = review_json(*result);
  structured["next_step"] = next_step(result->verdict);
  Json answer = Json::object();
  answer["content"] = Json::array({Json{{"type", "text"}, {"text", review_lines(*result)}}});
  answer["structuredContent"] = std::move(structured);
  // Stays false for a rejected verdict as well: the review did its job, and the verdict carries
  // the bad news.
  answer["isError"] = false;
  return answer;
}

}  // namespace onsetra::mcp
