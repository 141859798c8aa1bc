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
// reads the text itself. Once the tree is read, `release_input` is called:
// a tree that copied its text needs nothing more of it.
template <class ReleaseInput>
std::expected<EvidenceClassification, std::string> read_and_classify(std::string_view input_text,
                                                                     xml::TextStorage storage,
                                                                     ReleaseInput release_input,
                                                                     xml::XmlDocument& document) {
  auto read = read_input_document(input_text, storage);
  if (!read) return std::unexpected(std::move(read.error()));
  document = std::move(*read);
  release_input();
  if (auto valid = validate_input(document); !valid)
    return std::unexpected(std::move(valid.error()));
  return classify_evidence(document);
}

template <class ReleaseInput>
PipelineResult run(std::string_view input_text, xml::TextStorage storage,
                   ReleaseInput release_input, bool user_override) {
  xml::XmlDocument document;
  auto classification = read_and_classify(input_text, storage, release_input, document);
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

}  // namespace

PipelineResult run_pipeline(std::string_view input_text, bool user_override) {
  return run(
      input_text, xml::TextStorage::InSource, [] {}, user_override);
}

// The tree copies the little of the text the stages read (the texts of the
// elements; names and attribute values it copies anyway), so the text, most
// of the run's memory, is gone before the scope and the package are made.
PipelineResult run_pipeline(std::string&& input_text, bool user_override) {
  std::string text = std::move(input_text);
  return run(
      text, xml::TextStorage::Copied, [&text] { std::string().swap(text); }, user_override);
}

std::expected<EvidenceClassification, std::string> check_input(std::string_view input_text) {
  PipelineResult result = run_pipeline(input_text, /*user_override=*/true);
  if (auto* failed = std::get_if<Failed>(&result))
    return std::unexpected(std::move(failed->message));
  return std::get<PackageReady>(result).classification;
}

std::expected<EvidenceClassification, std::string> check_input(std::string&& input_text) {
  PipelineResult result = run_pipeline(std::move(input_text), /*user_override=*/true);
  if (auto* failed = std::get_if<Failed>(&result))
    return std::unexpected(std::move(failed->message));
  return std::get<PackageReady>(result).classification;
}

}  // namespace onsetra
