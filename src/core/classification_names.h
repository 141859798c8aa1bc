// The names by which the tool and the agent server report a classification:
// the enumerators' own names.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/evidence_classifier.h"

namespace onsetra {

inline constexpr std::array<std::string_view, 4> kClassificationNames = {
    "Established", "RestoreConnection", "NewIncrement", "Uncertain"};
// A classification added to the enum fails to build here until it is named.
static_assert(kClassificationNames.size() ==
              static_cast<std::size_t>(EvidenceClassification::Uncertain) + 1);

constexpr std::string_view classification_name(EvidenceClassification classification) {
  return kClassificationNames[static_cast<std::size_t>(classification)];
}

}  // namespace onsetra
