/*
 * Carries out prepare_work_package and check_onsetra_input, and holds the table by which every
 * tool is listed and found. Both calls take the same path: the arguments are parsed into a
 * document source and flags, input_text turns the source into text, the core judges it, and
 * tool_result packs the answer as text and structured content. Input that cannot be used becomes a
 * result with isError set, which the model can read, not a protocol error. Calls share no changing
 * state; the document source stays alive to the end of a call because the answer may return the
 * document written from it.
 */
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
#include "mcp/review_tool.h"
#include "mcp/tool_input.h"

namespace onsetra::mcp {
namespace {

// Used by both output schemas. The enum comes from kClassificationNames but the description names
// the values by hand, so a new classification needs both changed.
Json classification_schema() {
  return {{"type", "string"},
          {"enum", kClassificationNames},
          {"description",
           "Established: already works, no work needed. RestoreConnection: exists but broken or "
           "unconnected; restore it. NewIncrement: not present; build the minimum. Uncertain: "
           "state unknown; inspect first."}};
}

// What the model does after each answer, in one sentence; the structured
// result carries it because clients show the model that and not the text.
constexpr std::string_view kNextWhenReady =
    "Follow package_xml exactly: work only within its allowed scope on its one unit of work, stop "
    "at any of its stop conditions, and fill in its report skeleton when done.";
constexpr std::string_view kNextWhenNoWork =
    "Start no work: tell the person the target already works, and call again with "
    "continue_if_established true only if they want the change anyway.";
// Given for every refusal by either tool, and for a document that check_onsetra_input finds
// invalid.
constexpr std::string_view kNextWhenRefused =
    "Correct the input as the message says and call again.";
constexpr std::string_view kNextWhenValid = "Call prepare_work_package with the same input.";

// One name for the schema and for parse_result_shape, so the flag announced is the flag read.
constexpr std::string_view kIncludeInputXml = "include_input_xml";

// The input object's schema is written out once, in prepare_work_package, the
// tool a model calls first; check_onsetra_input names it instead, which
// halves what the two tools cost the model to read. The object is checked by
// the server either way.
Json input_object_reference() {
  return {{"type", "object"}, {"description", "The same input object prepare_work_package takes."}};
}

// The properties both tools share; only the form of `input` differs. The schema does not say that
// the three sources exclude each other: that is left to the tool's description and to
// parse_document_source. A new argument must be declared here or in the tool's own schema, since
// OnsetraServer::arguments_awaiting_roots drops undeclared ones from a waiting call.
Json input_properties(Json input_object) {
  return {{"input", std::move(input_object)},
          {"input_xml",
           {{"type", "string"}, {"description", "An onsetra_input document (XML 1.2) as text."}}},
          {"input_path",
           {{"type", "string"}, {"description", "Absolute path of an onsetra_input file."}}},
          {kIncludeInputXml,
           {{"type", "boolean"},
            {"default", false},
            {"description", "Also return the document written from input, as input_xml."}}}};
}

// Every tool in the table gets these same hints, so a tool that writes or reaches outside would
// need its own.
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
  // Only a path needs the roots; the other sources are already in memory.
  if (const auto* path = std::get_if<InputPath>(&source)) {
    return read_input_path(path->path, access, roots);
  }
  const auto* written = std::get_if<WrittenDocument>(&source);
  // With a path and a written document ruled out, the source must be InputText; std::get throws on
  // anything else, so a new kind of source needs its own branch before this.
  const std::string_view text =
      written != nullptr ? written->text : std::get<InputText>(source).text;
  // The limit itself is allowed: with a limit of 1000 bytes, 1000 pass and 1001 are refused. For
  // an input object it is the XML written from it that is measured.
  if (text.size() > access.max_input_bytes) {
    return std::unexpected(too_large_refusal(access.max_input_bytes));
  }
  // A copy, because the source is still needed for the answer while the pipeline takes this text
  // over.
  return std::string(text);
}

// The document written from an `input` object goes back with the answer
// when the caller asks, so the person can keep or edit it; a model reading
// every answer has no use for it otherwise.
struct ResultShape {
  bool include_input_xml = false;
};

// A flag that cannot be read refuses the call; it is not quietly taken as false.
std::expected<ResultShape, std::string> parse_result_shape(const Json& arguments) {
  auto include = parse_flag(arguments, kIncludeInputXml);
  if (!include) return std::unexpected(std::move(include.error()));
  return ResultShape{*include};
}

// Adds input_xml only when the document was written from an input object and the caller asked. For
// input_xml or input_path the flag changes nothing, as the caller already has that document.
Json with_written_document(Json structured, const DocumentSource& source,
                           const ResultShape& shape) {
  const auto* written = std::get_if<WrittenDocument>(&source);
  if (written != nullptr && shape.include_input_xml) structured["input_xml"] = written->text;
  return structured;
}

Json written_document_schema() {
  return {{"type", "string"},
          {"description", "The onsetra_input document written from the input object, when asked."}};
}

Json next_step_schema() {
  return {{"type", "string"}, {"description", "What to do next, in one sentence."}};
}

// The one place a result is put together, so each answer has both the text and the structured
// form.
Json tool_result(std::string text, Json structured, bool is_error) {
  Json result = Json::object();
  result["content"] = Json::array({Json{{"type", "text"}, {"text", std::move(text)}}});
  result["structuredContent"] = std::move(structured);
  result["isError"] = is_error;
  return result;
}

// `source` stays null for a refusal that comes before the result's shape is known; no document is
// returned then. The message goes into the structured part as a copy first, and only then is moved
// into the text.
Json refused(std::string message, std::optional<EvidenceClassification> classification,
             const DocumentSource* source = nullptr, const ResultShape& shape = {}) {
  Json structured = {{"outcome", "refused"}, {"message", message}};
  // Left out when the input failed before it could be classified.
  if (classification) structured["classification"] = classification_name(*classification);
  structured["next_step"] = kNextWhenRefused;
  if (source != nullptr) structured = with_written_document(std::move(structured), *source, shape);
  return tool_result(std::move(message), std::move(structured), true);
}

Json prepare_input_schema() {
  Json schema = {{"type", "object"}, {"properties", input_properties(input_object_schema())}};
  // Belongs to this tool alone, so it is added here and not in input_properties, which
  // check_onsetra_input shares.
  schema["properties"]["continue_if_established"] = {
      {"type", "boolean"},
      {"default", false},
      {"description",
       "Build the package even when the target is already established as working. Set it only "
       "when the user has asked for the change anyway."}};
  return schema;
}

// Only `outcome` is required, because each outcome fills different fields: package_xml when ready,
// explanation when no work is needed, message when refused. No other fields are allowed, so a key
// added to a structured result must be declared here as well.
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
            {"explanation",
             {{"type", "string"},
              {"description", "Why no work is required, when no work is required."}}},
            {"message",
             {{"type", "string"}, {"description", "Why the input was refused, when refused."}}},
            {"next_step", next_step_schema()},
            {"input_xml", written_document_schema()}}},
          {"required", {"outcome"}},
          {"additionalProperties", false}};
}

Json check_input_schema() {
  return {{"type", "object"}, {"properties", input_properties(input_object_reference())}};
}

// As with prepare_output_schema, undeclared keys are ruled out. `classification` comes only with a
// valid document and `message` only with one that is not.
Json check_output_schema() {
  return {{"type", "object"},
          {"properties",
           {{"valid", {{"type", "boolean"}, {"description", "Whether the document is accepted."}}},
            {"classification", classification_schema()},
            {"message",
             {{"type", "string"}, {"description", "The first fault found, when not valid."}}},
            {"next_step", next_step_schema()},
            {"input_xml", written_document_schema()}}},
          {"required", {"valid"}},
          {"additionalProperties", false}};
}

// The arguments are all parsed before input_text, so a bad flag is refused before any file is
// read. The first three refusals carry no document, since the result's shape is not settled until
// they are passed; later ones can return it.
Json prepare_work_package(const Json& arguments, const InputAccess& access,
                          const ClientRoots* roots) {
  const auto source = parse_document_source(arguments, access.max_input_bytes);
  if (!source) return refused(source.error(), std::nullopt);
  const auto continue_if_established = parse_continue_if_established(arguments);
  if (!continue_if_established) return refused(continue_if_established.error(), std::nullopt);
  const auto shape = parse_result_shape(arguments);
  if (!shape) return refused(shape.error(), std::nullopt);
  auto text = input_text(*source, access, roots);
  if (!text) return refused(text.error(), std::nullopt, &*source, *shape);

  // The text is handed over, not copied, and must not be used after this.
  PipelineResult result = run_pipeline(std::move(*text), *continue_if_established);
  if (auto* failed = std::get_if<Failed>(&result)) {
    return refused(std::move(failed->message), failed->classification, &*source, *shape);
  }
  // An answer, not an error: isError stays false. The classification is written as Established
  // because this outcome means the target already works.
  if (std::holds_alternative<NoWorkRequired>(result)) {
    const std::string explanation(recommendation_texts::kNoWorkExplanation);
    return tool_result(
        explanation,
        with_written_document(
            {{"outcome", "no_work_required"},
             {"classification", classification_name(EvidenceClassification::Established)},
             {"explanation", explanation},
             {"next_step", kNextWhenNoWork}},
            *source, *shape),
        false);
  }

  // The last of the three outcomes; another kind added to PipelineResult would make std::get throw
  // here.
  auto& ready = std::get<PackageReady>(result);
  std::string& package = ready.package_text;
  Json structured = {{"outcome", "package_ready"},
                     {"classification", classification_name(ready.classification)},
                     {"next_step", kNextWhenReady}};
  // Copied before the return moves `package` into the text, so both forms of the answer carry the
  // whole package.
  structured["package_xml"] = package;
  return tool_result(std::move(package),
                     with_written_document(std::move(structured), *source, *shape), false);
}

// Follows the order of prepare_work_package but stops at the classification. isError tells two
// failures apart: true when there was no document to check, false when one was checked and found
// invalid.
Json check_onsetra_input(const Json& arguments, const InputAccess& access,
                         const ClientRoots* roots) {
  // For a call that never reaches the check: bad arguments or a text that cannot be had. These
  // answers carry no input_xml.
  const auto cannot_check = [](const std::string& message) {
    return tool_result(
        message, {{"valid", false}, {"message", message}, {"next_step", kNextWhenRefused}}, true);
  };
  const auto source = parse_document_source(arguments, access.max_input_bytes);
  if (!source) return cannot_check(source.error());
  const auto shape = parse_result_shape(arguments);
  if (!shape) return cannot_check(shape.error());
  auto text = input_text(*source, access, roots);
  if (!text) return cannot_check(text.error());

  const auto classification = check_input(std::move(*text));
  // The check did its work, so a fault in the document is reported as valid false with isError
  // false, and the written document may go back for correction.
  if (!classification) {
    return tool_result(classification.error(),
                       with_written_document({{"valid", false},
                                              {"message", classification.error()},
                                              {"next_step", kNextWhenRefused}},
                                             *source, *shape),
                       false);
  }
  const std::string name(classification_name(*classification));
  return tool_result(name,
                     with_written_document(
                         {{"valid", true}, {"classification", name}, {"next_step", kNextWhenValid}},
                         *source, *shape),
                     false);
}

// The tools, in the order tools/list gives them.
constexpr OnsetraTool kTools[] = {
    {"prepare_work_package", "Prepare a bounded work package",
     "Call before starting coding work on a change, to learn whether work is needed and what the "
     "work may touch. Describe the change as input after reading the repository, or give an "
     "onsetra_input document as input_xml or input_path: exactly one. Then do what next_step "
     "says.",
     prepare_input_schema, prepare_output_schema, prepare_work_package},
    {"check_onsetra_input", "Check an Onsetra input document",
     "Call to check an onsetra_input document or input object without preparing a package, for "
     "example after editing one: whether prepare_work_package would accept it, and the target's "
     "classification.",
     check_input_schema, check_output_schema, check_onsetra_input},
    {kReviewToolName, kReviewToolTitle, kReviewToolDescription, review_input_schema,
     review_output_schema, review_completion_report},
};

}  // namespace

// Names must match exactly; null means no such tool. The pointer leads into the constant table, so
// it stays good for the life of the program.
const OnsetraTool* find_tool(std::string_view name) {
  const auto found = std::ranges::find(kTools, name, &OnsetraTool::name);
  return found == std::end(kTools) ? nullptr : &*found;
}

// The table holds functions, not schemas, so the schemas are built anew for each listing. A tool
// added to kTools is listed and callable with no other change here.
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
