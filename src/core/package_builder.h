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
#include "xml_reader.h"

namespace onsetra {

std::expected<WorkPackage, std::string> build_package(const xml::XmlDocument& document,
                                                      EvidenceClassification classification,
                                                      const ReducedScope& scope);

// Reads the text first; a text the reader refuses gets
// "PackageBuilder received malformed XML.".
std::expected<WorkPackage, std::string> build_package(std::string_view input_text,
                                                      EvidenceClassification classification,
                                                      const ReducedScope& scope);

}  // namespace onsetra
