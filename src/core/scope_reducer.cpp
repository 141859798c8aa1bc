#include "scope_reducer.h"

#include "reading.h"

namespace onsetra {
namespace {

// The `id` of every direct child named `element_name` that has one, in order.
std::vector<std::string> child_ids(const XmlDocument& doc, NodeId block,
                                   std::string_view element_name) {
  std::vector<std::string> ids;
  for (NodeId child = first_child_element(doc, block); child != kNoNode;
       child = next_sibling_element(doc, child)) {
    if (doc.local_name(child) != element_name) continue;
    if (const auto id = find_attribute(doc, child, "id")) ids.emplace_back(*id);
  }
  return ids;
}

}  // namespace

std::expected<ReducedScope, std::string> reduce_scope(std::string_view input_text) {
  const auto document = read_xml(input_text);
  if (!document) return std::unexpected("ScopeReducer received malformed XML.");
  const XmlDocument& doc = *document;
  const NodeId root = doc.root();

  const NodeId requested_change = find_child(doc, root, "requested_change");
  if (requested_change == kNoNode) {
    return std::unexpected("ScopeReducer could not find requested_change.");
  }
  const auto target_ref = find_attribute(doc, requested_change, "target_ref");
  if (!target_ref) return std::unexpected("ScopeReducer could not find target_ref.");

  ReducedScope scope;
  const NodeId known_evidence = find_child(doc, root, "known_evidence");
  if (known_evidence == kNoNode)
    return std::unexpected("ScopeReducer could not find known_evidence.");
  scope.evidence_ids = child_ids(doc, known_evidence, "fact");

  const auto constraints = child_text(doc, root, "known_constraints");
  if (!constraints) return std::unexpected("ScopeReducer could not find known_constraints.");
  if (!constraints->empty()) scope.constraints.emplace_back(*constraints);

  const NodeId known_unknowns = find_child(doc, root, "known_unknowns");
  if (known_unknowns == kNoNode)
    return std::unexpected("ScopeReducer could not find known_unknowns.");
  scope.unknown_ids = child_ids(doc, known_unknowns, "unknown");

  scope.target_ref = *target_ref;
  return scope;
}

}  // namespace onsetra
