#include "mcp/onsetra_tools.h"

#include <algorithm>
#include <expected>
#include <iterator>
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
std::expected<std::string, std::string> input_text(const DocumentSource& source,
                                                   const InputAccess& access,
                                                   const ClientRoots* roots) {
  if (const auto* path = std::get_if<InputPath>(&source)) {
    return read_input_path(path->path, access, roots);
  }
  const auto* written = std::get_if<WrittenDocument>(&source);
  const std::string_view text =
      written != nullptr ? written->text : std::get<InputText>(source).text;
  if (text.size() > access.max_input_bytes) {
    return std::unexpected(too_large_refusal(access.max_input_bytes));
  }
  return std::string(text);
}

// The document written from an `input` object goes back with the answer, so
// the person can keep or edit it.
Json with_written_document(Json structured, const DocumentSource& source) {
  if (const auto* written = std::get_if<WrittenDocument>(&source)) {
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
             const DocumentSource* source = nullptr) {
  Json structured = {{"outcome", "refused"}, {"message", message}};
  if (classification) structured["classification"] = classification_name(*classification);
  if (source != nullptr) structured = with_written_document(std::move(structured), *source);
  return tool_result(std::move(message), std::move(structured), true);
}

Json prepare_input_schema() {
  Json schema = {{"type", "object"}, {"properties", input_properties()}};
  schema["properties"]["continue_if_established"] = {
      {"type", "boolean"},
      {"default", false},
      {"description",
       "Build the package even when the target is already established as working. Set it only "
       "when the user has asked for the change anyway."}};
  return schema;
}

Json prepare_output_schema() {
  return {{"type", "object"},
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
}

Json check_input_schema() {
  return {{"type", "object"}, {"properties", input_properties()}};
}

Json check_output_schema() {
  return {{"type", "object"},
          {"properties",
           {{"valid", {{"type", "boolean"}, {"description", "Whether the document is accepted."}}},
            {"classification", classification_schema()},
            {"message",
             {{"type", "string"}, {"description", "The first fault found, when not valid."}}},
            {"input_xml", written_document_schema()}}},
          {"required", {"valid"}},
          {"additionalProperties", false}};
}

Json prepare_work_package(const Json& arguments, const InputAccess& access,
                          const ClientRoots* roots) {
  const auto source = parse_document_source(arguments, access.max_input_bytes);
  if (!source) return refused(source.error(), std::nullopt);
  const auto continue_if_established = parse_continue_if_established(arguments);
  if (!continue_if_established) return refused(continue_if_established.error(), std::nullopt);
  const auto text = input_text(*source, access, roots);
  if (!text) return refused(text.error(), std::nullopt, &*source);

  PipelineResult result = run_pipeline(*text, *continue_if_established);
  if (auto* failed = std::get_if<Failed>(&result)) {
    return refused(std::move(failed->message), failed->classification, &*source);
  }
  if (std::holds_alternative<NoWorkRequired>(result)) {
    return tool_result(
        std::string(recommendation_texts::kNoWorkExplanation),
        with_written_document(
            {{"outcome", "no_work_required"},
             {"classification", classification_name(EvidenceClassification::Established)}},
            *source),
        false);
  }

  auto& ready = std::get<PackageReady>(result);
  std::string& package = ready.package_text;
  Json structured = {{"outcome", "package_ready"},
                     {"classification", classification_name(ready.classification)}};
  structured["package_xml"] = package;
  return tool_result(std::move(package), with_written_document(std::move(structured), *source),
                     false);
}

Json check_onsetra_input(const Json& arguments, const InputAccess& access,
                         const ClientRoots* roots) {
  const auto cannot_check = [](const std::string& message) {
    return tool_result(message, {{"valid", false}, {"message", message}}, true);
  };
  const auto source = parse_document_source(arguments, access.max_input_bytes);
  if (!source) return cannot_check(source.error());
  const auto text = input_text(*source, access, roots);
  if (!text) return cannot_check(text.error());

  const auto classification = check_input(*text);
  if (!classification) {
    return tool_result(
        classification.error(),
        with_written_document({{"valid", false}, {"message", classification.error()}}, *source),
        false);
  }
  const std::string name(classification_name(*classification));
  return tool_result(
      name, with_written_document({{"valid", true}, {"classification", name}}, *source), false);
}

// The tools, in the order tools/list gives them.
constexpr OnsetraTool kTools[] = {
    {"prepare_work_package", "Prepare a bounded work package",
     "Call before coding work, to learn whether work is needed and exactly what may be touched. "
     "Describe the change as the input object, or give an onsetra_input document as input_xml "
     "or its absolute input_path: exactly one. Outcomes: package_ready with package_xml, the "
     "work order to follow (allowed and forbidden scope, one unit of work, acceptance, stop "
     "conditions, report skeleton); no_work_required when the target already works: start no "
     "work (call again with continue_if_established true only if the user wants the change "
     "anyway); refused with the reason. Writes nothing.",
     prepare_input_schema, prepare_output_schema, prepare_work_package},
    {"check_onsetra_input", "Check an Onsetra input document",
     "Check whether prepare_work_package would accept an onsetra_input document (going on even "
     "when the target is established), for example after editing one. Give input, input_xml or "
     "an absolute input_path. Answers valid true with the target's classification, or valid "
     "false with the fault prepare_work_package would refuse it for. Writes nothing.",
     check_input_schema, check_output_schema, check_onsetra_input},
};

}  // namespace

const OnsetraTool* find_tool(std::string_view name) {
  const auto found = std::ranges::find(kTools, name, &OnsetraTool::name);
  return found == std::end(kTools) ? nullptr : &*found;
}

Json describe_tools() {
  Json tools = Json::array();
  for (const OnsetraTool& tool : kTools) {
    tools.push_back({{"name", tool.name},
                     {"title", tool.title},
                     {"description", tool.description},
                     {"inputSchema", tool.input_schema()},
                     {"outputSchema", tool.output_schema()},
                     {"annotations", annotations()}});
  }
  return tools;
}

}  // namespace onsetra::mcp
