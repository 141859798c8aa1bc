#include "core/package_pipeline.h"

#include <optional>

#include "evidence_classifier.h"
#include "input_validator.h"
#include "package_builder.h"
#include "package_serializer.h"
#include "scope_reducer.h"

namespace onsetra {
namespace {

// The stages up to the package record, all on the one tree read from the
// text. A refusal by the reader is the validator's, as when the validator
// reads the text itself.
std::expected<std::optional<WorkPackage>, std::string> package_for(std::string_view input_text,
                                                                   bool user_override) {
  const auto document = read_input_document(input_text);
  if (!document) return std::unexpected(document.error());

  if (auto valid = validate_input(*document); !valid) return std::unexpected(valid.error());

  auto classification = classify_evidence(*document);
  if (!classification) return std::unexpected(std::move(classification.error()));

  // Scope reduction runs before the no-work decision, so its failure wins.
  auto scope = reduce_scope(*document);
  if (!scope) return std::unexpected(std::move(scope.error()));

  if (*classification == EvidenceClassification::Established && !user_override) {
    return std::nullopt;
  }
  return build_package(*document, *classification, *scope);
}

}  // namespace

PipelineResult run_pipeline(std::string_view input_text, bool user_override) {
  // The tree is gone before the package is written: it is no longer needed,
  // and the serialized text is the run's largest allocation after the input.
  auto package = package_for(input_text, user_override);
  if (!package) return Failed{std::move(package.error())};
  if (!*package) return NoWorkRequired{};

  auto text = serialize_package(**package);
  if (!text) return Failed{std::move(text.error())};
  return PackageReady{std::move(*text)};
}

}  // namespace onsetra
