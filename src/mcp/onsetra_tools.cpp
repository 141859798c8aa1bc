#include "mcp/onsetra_tools.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/classification_names.h"
#include "core/evidence_classifier.h"
#include "core/package_pipeline.h"
#include "core/recommendation_texts.h"
#include "fs/text_files.h"
#include "mcp/input_object.h"
#include "mcp/tool_input.h"

namespace onsetra::mcp {
namespace {

Json classification_schema() {
  return {{"type", "string"},
          {"enum", kClassificationNames},
          {"description",
           "Established: already works, no work needed. RestoreConnection: exists but broken or "
           "unconnected; restore it. NewIncrement: not present; build the minimum. Uncertain: "
           "state unknown; inspect first."}};
}

Json input_properties() {
  return {{"input_xml",
           {{"type", "string"},
            {"description", "The whole onsetra_input document (XML, version 1.2) as text."}}},
          {"input_path",
           {{"type", "string"},
            {"description",
             "Absolute path of a local onsetra_input file (UTF-8), inside a folder this server "
             "may read (its --allow folders, within the client's roots)."}}},
          {"input", input_object_schema()}};
}

Json annotations() {
  return {{"readOnlyHint", true},
          {"destructiveHint", false},
          {"idempotentHint", true},
          {"openWorldHint", false}};
}

// The document text, or why it cannot be had: the read error exactly as the
// desktop command words it, or where the path lies.
std::expected<std::string, std::string> input_text(const ToolInput& input,
                                                   const InputAccess& access,
                                                   const ClientRoots* roots) {
  if (const auto* path = std::get_if<InputPath>(&input.source)) {
    return read_input_path(path->path, access, roots);
  }
  const auto* written = std::get_if<WrittenDocument>(&input.source);
  const std::string_view text =
      written != nullptr ? written->text : std::get<InputText>(input.source).text;
  if (text.size() > access.max_input_bytes) {
    return std::unexpected("Unable to read Onsetra input: " +
                           describe_input_too_large(access.max_input_bytes));
  }
  return std::string(text);
}

// The document written from an `input` object goes back with the answer, so
// the person can keep or edit it.
Json with_written_document(Json structured, const ToolInput& input) {
  if (const auto* written = std::get_if<WrittenDocument>(&input.source)) {
    structured["input_xml"] = written->text;
  }
  return structured;
}

Json written_document_schema() {
  return {{"type", "string"},
          {"description", "The onsetra_input document written from the input object, when given."}};
}

Json tool_result(std::string text, Json structured, bool is_error) {
  Json result = Json::object();
  result["content"] = Json::array({Json{{"type", "text"}, {"text", std::move(text)}}});
  result["structuredContent"] = std::move(structured);
  result["isError"] = is_error;
  return result;
}

Json refused(std::string message, std::optional<EvidenceClassification> classification,
             const ToolInput* input = nullptr) {
  Json structured = {{"outcome", "refused"}, {"message", message}};
  if (classification) structured["classification"] = classification_name(*classification);
  if (input != nullptr) structured = with_written_document(std::move(structured), *input);
  return tool_result(std::move(message), std::move(structured), true);
}

}  // namespace

Json describe_tools() {
  Json prepare_input = {{"type", "object"}, {"properties", input_properties()}};
  prepare_input["properties"]["continue_if_established"] = {
      {"type", "boolean"},
      {"default", false},
      {"description",
       "Build the package even when the target is already established as working. Set it only "
       "when the user has asked for the change anyway."}};

  const Json prepare_output = {
      {"type", "object"},
      {"properties",
       {{"outcome",
         {{"type", "string"},
          {"enum", {"package_ready", "no_work_required", "refused"}},
          {"description", "What Onsetra decided."}}},
        {"classification", classification_schema()},
        {"package_xml",
         {{"type", "string"},
          {"description", "The onsetra_package document (XML, version 1.0), when ready."}}},
        {"message",
         {{"type", "string"}, {"description", "Why the input was refused, when refused."}}},
        {"input_xml", written_document_schema()}}},
      {"required", {"outcome"}},
      {"additionalProperties", false}};

  const Json check_output = {
      {"type", "object"},
      {"properties",
       {{"valid", {{"type", "boolean"}, {"description", "Whether the document is accepted."}}},
        {"classification", classification_schema()},
        {"message",
         {{"type", "string"}, {"description", "The first fault found, when not valid."}}},
        {"input_xml", written_document_schema()}}},
      {"required", {"valid"}},
      {"additionalProperties", false}};

  return Json::array(
      {{{"name", "prepare_work_package"},
        {"title", "Prepare a bounded work package"},
        {"description",
         "Call before coding work, to learn whether work is needed and exactly what may be "
         "touched. Describe the change as the input object, or give an onsetra_input document "
         "as input_xml or its absolute input_path: exactly one. Outcomes: package_ready with "
         "package_xml, the work order to follow (allowed and forbidden scope, one unit of work, "
         "acceptance, stop conditions, report skeleton); no_work_required when the target "
         "already works: start no work (call again with continue_if_established true only if "
         "the user wants the change anyway); refused with the reason. Writes nothing."},
        {"inputSchema", prepare_input},
        {"outputSchema", prepare_output},
        {"annotations", annotations()}},
       {{"name", "check_onsetra_input"},
        {"title", "Check an Onsetra input document"},
        {"description",
         "Check whether prepare_work_package would accept an onsetra_input document (going on "
         "even when the target is established), for example after editing one. Give input, "
         "input_xml or an absolute input_path. Answers valid true with the target's "
         "classification, or "
         "valid false with the fault prepare_work_package would refuse it for. Writes "
         "nothing."},
        {"inputSchema", {{"type", "object"}, {"properties", input_properties()}}},
        {"outputSchema", check_output},
        {"annotations", annotations()}}});
}

Json prepare_work_package(const Json& arguments, const InputAccess& access,
                          const ClientRoots* roots) {
  const auto input = parse_tool_input(arguments, /*accepts_continue=*/true);
  if (!input) return refused(input.error(), std::nullopt);
  const auto text = input_text(*input, access, roots);
  if (!text) return refused(text.error(), std::nullopt, &*input);

  PipelineResult result = run_pipeline(*text, input->continue_if_established);
  if (auto* failed = std::get_if<Failed>(&result)) {
    return refused(std::move(failed->message), failed->classification, &*input);
  }
  if (std::holds_alternative<NoWorkRequired>(result)) {
    return tool_result(
        std::string(recommendation_texts::kNoWorkExplanation),
        with_written_document(
            {{"outcome", "no_work_required"},
             {"classification", classification_name(EvidenceClassification::Established)}},
            *input),
        false);
  }

  auto& ready = std::get<PackageReady>(result);
  std::string& package = ready.package_text;
  Json structured = {{"outcome", "package_ready"},
                     {"classification", classification_name(ready.classification)}};
  structured["package_xml"] = package;
  return tool_result(std::move(package), with_written_document(std::move(structured), *input),
                     false);
}

Json check_onsetra_input(const Json& arguments, const InputAccess& access,
                         const ClientRoots* roots) {
  const auto cannot_check = [](const std::string& message) {
    return tool_result(message, {{"valid", false}, {"message", message}}, true);
  };
  const auto input = parse_tool_input(arguments, /*accepts_continue=*/false);
  if (!input) return cannot_check(input.error());
  const auto text = input_text(*input, access, roots);
  if (!text) return cannot_check(text.error());

  const auto classification = check_input(*text);
  if (!classification) {
    return tool_result(
        classification.error(),
        with_written_document({{"valid", false}, {"message", classification.error()}}, *input),
        false);
  }
  const std::string name(classification_name(*classification));
  return tool_result(
      name, with_written_document({{"valid", true}, {"classification", name}}, *input), false);
}

}  // namespace onsetra::mcp
