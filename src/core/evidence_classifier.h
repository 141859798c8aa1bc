// Looks up the one fact the requested change targets and turns its type and
// state into the kind of work the package will prescribe. It reads only the
// target fact; every other fact is left to scope reduction.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace onsetra {

enum class EvidenceClassification { Established, RestoreConnection, NewIncrement, Uncertain };

std::expected<EvidenceClassification, std::string> classify_evidence(std::string_view input_text);

}  // namespace onsetra
