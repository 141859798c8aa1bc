// Runs the stages in their fixed order and makes the one decision of its own:
// whether work is needed at all. It never touches files or dialogs; the first
// failing stage's message is passed on unchanged.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/evidence_classifier.h"

namespace onsetra {

// The package document was produced, for a target classified as
// `classification`.
struct PackageReady {
  std::string package_text;
  EvidenceClassification classification = EvidenceClassification::Established;
  bool operator==(const PackageReady&) const = default;
};

// The target is already established and the user has not chosen to continue.
struct NoWorkRequired {
  bool operator==(const NoWorkRequired&) const = default;
};

// A stage refused the input; `message` is that stage's own text.
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};

using PipelineResult = std::variant<PackageReady, NoWorkRequired, Failed>;

PipelineResult run_pipeline(std::string_view input_text, bool user_override);

}  // namespace onsetra
