#include "core/package_pipeline.h"

#include "evidence_classifier.h"
#include "input_validator.h"
#include "package_builder.h"
#include "package_serializer.h"
#include "scope_reducer.h"

namespace onsetra {

PipelineResult run_pipeline(std::string_view input_text, bool user_override) {
  if (auto valid = validate_input(input_text); !valid) return Failed{std::move(valid.error())};

  auto classification = classify_evidence(input_text);
  if (!classification) return Failed{std::move(classification.error())};

  // Scope reduction runs before the no-work decision, so its failure wins.
  auto scope = reduce_scope(input_text);
  if (!scope) return Failed{std::move(scope.error())};

  if (*classification == EvidenceClassification::Established && !user_override) {
    return NoWorkRequired{};
  }

  auto package = build_package(input_text, *classification, *scope);
  if (!package) return Failed{std::move(package.error())};

  auto text = serialize_package(*package);
  if (!text) return Failed{std::move(text.error())};
  return PackageReady{std::move(*text), *classification};
}

}  // namespace onsetra
