#include "core/package_pipeline.h"

#include "evidence_classifier.h"
#include "input_validator.h"
#include "package_builder.h"
#include "package_serializer.h"
#include "scope_reducer.h"

namespace onsetra {
namespace {

// The text is read once, and every stage reads the same tree. A text the
// reader refuses fails with the validator's message, as when the validator
// reads the text itself.
std::expected<EvidenceClassification, std::string> read_and_classify(std::string_view input_text,
                                                                     xml::XmlDocument& document) {
  auto read = read_input_document(input_text);
  if (!read) return std::unexpected(std::move(read.error()));
  document = std::move(*read);
  if (auto valid = validate_input(document); !valid)
    return std::unexpected(std::move(valid.error()));
  return classify_evidence(document);
}

}  // namespace

PipelineResult run_pipeline(std::string_view input_text, bool user_override) {
  xml::XmlDocument document;
  auto classification = read_and_classify(input_text, document);
  if (!classification) return Failed{std::move(classification.error()), std::nullopt};
  const auto refused = [&](std::string message) {
    return Failed{std::move(message), *classification};
  };

  // Scope reduction runs before the no-work decision, so its failure wins.
  auto scope = reduce_scope(document);
  if (!scope) return refused(std::move(scope.error()));

  if (*classification == EvidenceClassification::Established && !user_override) {
    return NoWorkRequired{};
  }

  auto package = build_package(document, *classification, *scope);
  if (!package) return refused(std::move(package.error()));
  // The package record holds copies of all it needs, so the tree goes before
  // the package text, the run's largest allocation after the input, is made.
  document = xml::XmlDocument();

  auto text = serialize_package(*package);
  if (!text) return refused(std::move(text.error()));
  return PackageReady{std::move(*text), *classification};
}

std::expected<EvidenceClassification, std::string> check_input(std::string_view input_text) {
  PipelineResult result = run_pipeline(input_text, /*user_override=*/true);
  if (auto* failed = std::get_if<Failed>(&result))
    return std::unexpected(std::move(failed->message));
  return std::get<PackageReady>(result).classification;
}

}  // namespace onsetra
