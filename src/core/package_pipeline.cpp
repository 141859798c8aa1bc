#include "core/package_pipeline.h"

#include "evidence_classifier.h"
#include "input_validator.h"
#include "package_builder.h"
#include "package_serializer.h"
#include "scope_reducer.h"

namespace onsetra {
namespace {

// The tree every stage reads, and its target's classification.
struct ClassifiedInput {
  xml::XmlDocument document;
  EvidenceClassification classification = EvidenceClassification::Established;
};

// The text is read once, and every stage reads the same tree. A text the
// reader refuses fails with the validator's message, as when the validator
// reads the text itself.
std::expected<ClassifiedInput, std::string> read_and_classify(std::string input_text) {
  auto document = read_input_document(input_text, xml::TextStorage::Copied);
  // The tree copies the little of the text the stages read (the texts of the
  // elements; names and attribute values it copies anyway), so the text, most
  // of the run's memory, goes now, before the scope and the package are made.
  std::string().swap(input_text);
  if (!document) return std::unexpected(std::move(document.error()));
  if (auto valid = validate_input(*document); !valid)
    return std::unexpected(std::move(valid.error()));
  auto classification = classify_evidence(*document);
  if (!classification) return std::unexpected(std::move(classification.error()));
  return ClassifiedInput{std::move(*document), *classification};
}

}  // namespace

PipelineResult run_pipeline(std::string input_text, bool user_override) {
  auto input = read_and_classify(std::move(input_text));
  if (!input) return Failed{std::move(input.error()), std::nullopt};
  const EvidenceClassification classification = input->classification;
  const auto refused = [&](std::string message) {
    return Failed{std::move(message), classification};
  };

  // Scope reduction runs before the no-work decision, so its failure wins.
  auto scope = reduce_scope(input->document);
  if (!scope) return refused(std::move(scope.error()));

  if (classification == EvidenceClassification::Established && !user_override) {
    return NoWorkRequired{};
  }

  auto package = build_package(input->document, classification, *scope);
  if (!package) return refused(std::move(package.error()));
  // The package record holds copies of all it needs, so the tree goes before
  // the package text, the run's largest allocation after the input, is made.
  input->document = xml::XmlDocument();

  auto text = serialize_package(*package);
  if (!text) return refused(std::move(text.error()));
  return PackageReady{std::move(*text), classification};
}

std::expected<EvidenceClassification, std::string> check_input(std::string input_text) {
  PipelineResult result = run_pipeline(std::move(input_text), /*user_override=*/true);
  if (auto* failed = std::get_if<Failed>(&result))
    return std::unexpected(std::move(failed->message));
  return std::get<PackageReady>(result).classification;
}

}  // namespace onsetra
