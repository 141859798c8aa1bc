// Looks up the one fact the requested change targets and turns its type and
// state into the kind of work the package will prescribe. It reads only the
// target fact; every other fact is left to scope reduction.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "xml_reader.h"

namespace onsetra {

enum class EvidenceClassification { Established, RestoreConnection, NewIncrement, Uncertain };

std::expected<EvidenceClassification, std::string> classify_evidence(
    const xml::XmlDocument& document);

// Reads the text first; a text the reader refuses gets
// "EvidenceClassifier received malformed XML.".
std::expected<EvidenceClassification, std::string> classify_evidence(std::string_view input_text);

}  // namespace onsetra
