// The pipeline as the stages' text-taking forms compose it, each reading the
// text itself where it stands. The pipeline reads the text once, into a tree
// that keeps copies of what the stages read, and drops the text: it must give
// the very same result. Shared by the core tests and the pipeline fuzzer.
#pragma once

#include <string>
#include <string_view>

#include "core/evidence_classifier.h"
#include "core/input_validator.h"
#include "core/package_builder.h"
#include "core/package_pipeline.h"
#include "core/package_serializer.h"
#include "core/scope_reducer.h"

namespace onsetra::testing {

inline PipelineResult run_stages_on_text(std::string_view input, bool user_override) {
  if (auto valid = validate_input(input); !valid) return Failed{valid.error(), {}};
  const auto classification = classify_evidence(input);
  if (!classification) return Failed{classification.error(), {}};
  const auto scope = reduce_scope(input);
  if (!scope) return Failed{scope.error(), *classification};
  if (*classification == EvidenceClassification::Established && !user_override) {
    return NoWorkRequired{};
  }
  const auto package = build_package(input, *classification, *scope);
  if (!package) return Failed{package.error(), *classification};
  auto text = serialize_package(*package);
  if (!text) return Failed{text.error(), *classification};
  return PackageReady{std::move(*text), *classification};
}

}  // namespace onsetra::testing
