// Fills a WorkPackage from the user's own words, the classification (which
// chooses the instruction texts) and the reduced scope (which says what the
// package may mention). Everything else in a package is fixed text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "evidence_classifier.h"
#include "scope_reducer.h"
#include "work_package.h"

namespace onsetra {

std::expected<WorkPackage, std::string> build_package(std::string_view input_text,
                                                      EvidenceClassification classification,
                                                      const ReducedScope& scope);

}  // namespace onsetra
