/*
 * Finds the fact that requested_change points at and looks up its type and state in a fixed table,
 * whose row gives the classification. Each step needs the one before it, so the first that fails
 * ends the run with its own message. The document is only read, and nothing is kept between calls.
 */
#include "evidence_classifier.h"

#include <array>

#include "core/input_layout.h"
#include "reading.h"

namespace onsetra {
namespace {

// One row of the table: both texts must match exactly, letter case included, for the result to
// apply.
struct ClassificationRule {
  std::string_view type;
  std::string_view state;
  EvidenceClassification result;
};

// Only a working capability is established, while a connection that merely
// exists already is.
constexpr std::array<ClassificationRule, 10> kRules = {{
    {"capability", "WORKING", EvidenceClassification::Established},
    {"capability", "EXISTS", EvidenceClassification::RestoreConnection},
    {"capability", "PREVIOUSLY_WORKING", EvidenceClassification::RestoreConnection},
    {"capability", "NOT_PRESENT", EvidenceClassification::NewIncrement},
    {"capability", "UNKNOWN", EvidenceClassification::Uncertain},
    {"connection", "WORKING", EvidenceClassification::Established},
    {"connection", "EXISTS", EvidenceClassification::Established},
    {"connection", "PREVIOUSLY_WORKING", EvidenceClassification::RestoreConnection},
    {"connection", "NOT_PRESENT", EvidenceClassification::NewIncrement},
    {"connection", "UNKNOWN", EvidenceClassification::Uncertain},
}};

// The first `fact` anywhere in the document whose id equals `id` byte for byte.
xml::Element first_fact_with_id(const xml::XmlDocument& document, std::string_view id) {
  xml::Element found;
  document.for_each_element_named(input_layout::kFactElement, [&](xml::Element fact) {
    // A fact without an id compares unequal to every text, so it is passed over. Returning false
    // ends the walk at the first match.
    if (fact.attribute(input_layout::kId) != id) return true;
    found = fact;
    return false;
  });
  return found;
}

}  // namespace

std::expected<EvidenceClassification, std::string> classify_evidence(
    const xml::XmlDocument& document) {
  const xml::Element requested_change = document.root().child(input_layout::kRequestedChange);
  if (!requested_change) {
    return std::unexpected("EvidenceClassifier could not find requested_change.");
  }
  const auto target_ref = requested_change.attribute(input_layout::kTargetRef);
  if (!target_ref) return std::unexpected("EvidenceClassifier could not find target_ref.");

  const xml::Element target = first_fact_with_id(document, *target_ref);
  // The handle is still empty when no fact matched, which is how a dangling target_ref shows here.
  if (!target) return std::unexpected("EvidenceClassifier could not resolve target_ref.");

  const auto type = target.attribute(input_layout::kType);
  if (!type) return std::unexpected("Target fact has no type.");
  // Refused by name because the table has no constraint rows; without this the caller would get
  // only the general message at the end.
  if (*type == "constraint") return std::unexpected("target_ref cannot reference a constraint.");

  // A missing state becomes an empty text, which no row holds, so it ends in "Target fact cannot
  // be classified."
  const std::string_view state = child_text(target, input_layout::kState).value_or("");
  // Each pair of type and state stands in one row only, so row order does not matter. For example,
  // EXISTS gives RestoreConnection for a capability but Established for a connection.
  for (const ClassificationRule& rule : kRules) {
    if (rule.type == *type && rule.state == state) return rule.result;
  }
  return std::unexpected("Target fact cannot be classified.");
}

std::expected<EvidenceClassification, std::string> classify_evidence(std::string_view input_text) {
  const auto document = xml::read_xml(input_text);
  if (!document) return std::unexpected("EvidenceClassifier received malformed XML.");
  return classify_evidence(*document);
}

}  // namespace onsetra
