/*
 * Turns a parsed input document into the lists of references a package may mention, stopping with
 * an error at the first required part that is absent. The overload taking text parses it and hands
 * the tree to the overload taking a document, which does the collecting. Results are owned
 * strings, so they stay valid after the tree and its source text are gone.
 */
#include "scope_reducer.h"

#include "core/input_layout.h"
#include "reading.h"

namespace onsetra {
namespace {

// The `id` of every direct child named `element_name` that has one, in order.
std::vector<std::string> child_ids(xml::Element block, std::string_view element_name) {
  std::vector<std::string> ids;
  ids.reserve(child_element_count(block));
  for (const xml::Element child : block.children()) {
    if (child.name() != element_name) continue;
    // A matching child without the attribute is skipped without an error; duplicate and empty ids
    // are kept as they are.
    if (const auto id = child.attribute(input_layout::kId)) ids.emplace_back(*id);
  }
  return ids;
}

}  // namespace

std::expected<ReducedScope, std::string> reduce_scope(const xml::XmlDocument& document) {
  // An empty root needs no check of its own: child() on an empty handle returns another empty
  // handle, so the test for requested_change reports it.
  const xml::Element root = document.root();

  const xml::Element requested_change = root.child(input_layout::kRequestedChange);
  if (!requested_change) return std::unexpected("ScopeReducer could not find requested_change.");
  // Only an absent attribute is refused here. An empty value passes, and so does one that matches
  // no collected fact.
  const auto target_ref = requested_change.attribute(input_layout::kTargetRef);
  if (!target_ref) return std::unexpected("ScopeReducer could not find target_ref.");

  ReducedScope scope;
  const xml::Element known_evidence = root.child(input_layout::kKnownEvidence);
  // The block must exist but may hold no facts, which gives an empty list.
  if (!known_evidence) return std::unexpected("ScopeReducer could not find known_evidence.");
  scope.evidence_ids = child_ids(known_evidence, input_layout::kFactElement);

  const auto constraints = child_text(root, input_layout::kKnownConstraints);
  if (!constraints) return std::unexpected("ScopeReducer could not find known_constraints.");
  // Empty text is accepted and adds no entry, so the list holds zero or one.
  if (!constraints->empty()) scope.constraints.emplace_back(*constraints);

  const xml::Element known_unknowns = root.child(input_layout::kKnownUnknowns);
  if (!known_unknowns) return std::unexpected("ScopeReducer could not find known_unknowns.");
  scope.unknown_ids = child_ids(known_unknowns, input_layout::kUnknownElement);

  scope.target_ref = *target_ref;
  return scope;
}

std::expected<ReducedScope, std::string> reduce_scope(std::string_view input_text) {
  const auto document = xml::read_xml(input_text);
  if (!document) return std::unexpected("ScopeReducer received malformed XML.");
  // The tree borrows from input_text and dies on return, which is fine because the result holds
  // copies.
  return reduce_scope(*document);
}

}  // namespace onsetra
