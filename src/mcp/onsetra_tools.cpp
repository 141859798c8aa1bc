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
#include "mcp/tool_input.h"

namespace onsetra::mcp {
namespace {

Json classification_schema() {
  return {{"type", "string"},
          {"enum", kClassificationNames},
          {"description",
           "Established: the target already works, no work is needed. RestoreConnection: it "
           "exists but is not connected or no longer works; restore it, reuse what exists. "
           "NewIncrement: it is not present; build the minimum increment. Uncertain: its state "
           "is unknown; inspect before implementing."}};
}

Json input_properties() {
  return {{"input_xml",
           {{"type", "string"},
            {"description",
             "The whole onsetra_input document (XML, version 1.2) as text. Give this or "
             "input_path, not both."}}},
          {"input_path",
           {{"type", "string"},
            {"description",
             "Absolute path of a local onsetra_input file (UTF-8), inside a folder this server "
             "may read (its --allow folders, within the client's roots). Give this or input_xml, "
             "not both."}}}};
}

Json annotations(std::string_view title) {
  return {{"title", title},
          {"readOnlyHint", true},
          {"destructiveHint", false},
          {"idempotentHint", true},
          {"openWorldHint", false}};
}

// The document text, or why it cannot be had: the read error exactly as the
// desktop command words it, or where the path lies.
std::expected<std::string, std::string> input_text(const ToolInput& input,
                                                   const InputAccess& access,
                                                   const ClientRoots* roots) {
  if (const auto* text = std::get_if<InputText>(&input.source)) {
    if (text->text.size() > access.max_input_bytes) {
      return std::unexpected("Unable to read Onsetra input: " +
                             describe_input_too_large(access.max_input_bytes));
    }
    return std::string(text->text);
  }
  return read_input_path(std::get<InputPath>(input.source).path, access, roots);
}

Json tool_result(std::string text, Json structured, bool is_error) {
  Json result = Json::object();
  result["content"] = Json::array({Json{{"type", "text"}, {"text", std::move(text)}}});
  result["structuredContent"] = std::move(structured);
  result["isError"] = is_error;
  return result;
}

Json refused(std::string message, std::optional<EvidenceClassification> classification) {
  Json structured = {{"outcome", "refused"}, {"message", message}};
  if (classification) structured["classification"] = classification_name(*classification);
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
         {{"type", "string"}, {"description", "Why the input was refused, when refused."}}}}},
      {"required", {"outcome"}},
      {"additionalProperties", false}};

  const Json check_output = {
      {"type", "object"},
      {"properties",
       {{"valid", {{"type", "boolean"}, {"description", "Whether the document is accepted."}}},
        {"classification", classification_schema()},
        {"message",
         {{"type", "string"}, {"description", "The first fault found, when not valid."}}}}},
      {"required", {"valid"}},
      {"additionalProperties", false}};

  return Json::array(
      {{{"name", "prepare_work_package"},
        {"title", "Prepare a bounded work package"},
        {"description",
         "Call this before starting coding work that an onsetra_input document describes, to "
         "learn whether work is needed at all and exactly what may be touched. Give the document "
         "(XML, version 1.2: objective, requested change, the one target fact, evidence, "
         "constraints, known unknowns) as input_xml, or its absolute path as input_path. "
         "Outcomes: package_ready with package_xml, the work order to follow (allowed and "
         "forbidden scope, one unit of work, acceptance, stop conditions, report skeleton); "
         "no_work_required when the target is already established as working, so no work "
         "should start (call again with continue_if_established true only if the user wants the "
         "change anyway); refused with the reason when the document is not acceptable. Writes "
         "nothing."},
        {"inputSchema", prepare_input},
        {"outputSchema", prepare_output},
        {"annotations", annotations("Prepare a bounded work package")}},
       {{"name", "check_onsetra_input"},
        {"title", "Check an Onsetra input document"},
        {"description",
         "Check whether prepare_work_package would accept an onsetra_input document (going on "
         "even when the target is established), for example after editing one. Give input_xml "
         "or an absolute input_path. Answers valid true with the target's classification, or "
         "valid false with the fault prepare_work_package would refuse it for. Writes "
         "nothing."},
        {"inputSchema", {{"type", "object"}, {"properties", input_properties()}}},
        {"outputSchema", check_output},
        {"annotations", annotations("Check an Onsetra input document")}}});
}

Json prepare_work_package(const Json& arguments, const InputAccess& access,
                          const ClientRoots* roots) {
  const auto input = parse_tool_input(arguments, /*accepts_continue=*/true);
  if (!input) return refused(input.error(), std::nullopt);
  const auto text = input_text(*input, access, roots);
  if (!text) return refused(text.error(), std::nullopt);

  PipelineResult result = run_pipeline(*text, input->continue_if_established);
  if (auto* failed = std::get_if<Failed>(&result)) {
    return refused(std::move(failed->message), failed->classification);
  }
  if (std::holds_alternative<NoWorkRequired>(result)) {
    return tool_result(
        std::string(recommendation_texts::kNoWorkExplanation),
        {{"outcome", "no_work_required"},
         {"classification", classification_name(EvidenceClassification::Established)}},
        false);
  }

  auto& ready = std::get<PackageReady>(result);
  std::string& package = ready.package_text;
  Json structured = {{"outcome", "package_ready"},
                     {"classification", classification_name(ready.classification)}};
  structured["package_xml"] = package;
  return tool_result(std::move(package), std::move(structured), false);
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
    return tool_result(classification.error(),
                       {{"valid", false}, {"message", classification.error()}}, false);
  }
  const std::string name(classification_name(*classification));
  return tool_result(name, {{"valid", true}, {"classification", name}}, false);
}

}  // namespace onsetra::mcp
