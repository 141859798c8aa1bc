// Runs the stages in their fixed order and makes the one decision of its own:
// whether work is needed at all. It never touches files or dialogs; the first
// failing stage's message is passed on unchanged.
#pragma once

#include <expected>
#include <optional>
#include <string>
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

// A stage refused the input; `message` is that stage's own text. A stage after
// the classifier refuses a target that has already been classified.
struct Failed {
  std::string message;
  std::optional<EvidenceClassification> classification;
  bool operator==(const Failed&) const = default;
};

using PipelineResult = std::variant<PackageReady, NoWorkRequired, Failed>;

// The text is handed over, and dropped as soon as it is read: the run then
// needs about the tree and the package beside it instead of the text besides.
// A caller that needs the text afterwards passes a copy.
PipelineResult run_pipeline(std::string input_text, bool user_override);

// Whether a run that goes on past an established target would accept the
// text: every stage runs, the package is made and dropped. The target's
// classification, or the message the run would refuse with. A check that
// stopped after classification would accept documents the run refuses.
std::expected<EvidenceClassification, std::string> check_input(std::string input_text);

}  // namespace onsetra
