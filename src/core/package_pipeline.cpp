#include "core/package_pipeline.h"

#include "evidence_classifier.h"
#include "input_validator.h"
#include "package_builder.h"
#include "package_serializer.h"
#include "scope_reducer.h"

namespace onsetra {

// The text is read once, and every stage reads the same tree. A text the
// reader refuses fails with the validator's message, as when the validator
// reads the text itself.
PipelineResult run_pipeline(std::string_view input_text, bool user_override) {
  auto document = read_input_document(input_text);
  if (!document) return Failed{std::move(document.error())};

  if (auto valid = validate_input(*document); !valid) return Failed{std::move(valid.error())};

  auto classification = classify_evidence(*document);
  if (!classification) return Failed{std::move(classification.error())};

  // Scope reduction runs before the no-work decision, so its failure wins.
  auto scope = reduce_scope(*document);
  if (!scope) return Failed{std::move(scope.error())};

  if (*classification == EvidenceClassification::Established && !user_override) {
    return NoWorkRequired{};
  }

  auto package = build_package(*document, *classification, *scope);
  if (!package) return Failed{std::move(package.error())};
  // The package record holds copies of all it needs, so the tree goes before
  // the package text, the run's largest allocation after the input, is made.
  *document = xml::XmlDocument();

  auto text = serialize_package(*package);
  if (!text) return Failed{std::move(text.error())};
  return PackageReady{std::move(*text), *classification};
}

}  // namespace onsetra
