#include "input_validator.h"

#include <fmt/format.h>

#include <array>

#include "id_set.h"
#include "reading.h"

namespace onsetra {
namespace {

using Check = std::expected<void, std::string>;

constexpr std::array<std::string_view, 6> kRequiredBlocks = {
    "target",         "current_state",     "requested_change",
    "known_evidence", "known_constraints", "known_unknowns"};

constexpr std::array<std::string_view, 3> kExecutors = {"CODEX", "WORK", "CODEX_OR_WORK"};
constexpr std::array<std::string_view, 3> kFactTypes = {"capability", "connection", "constraint"};
constexpr std::array<std::string_view, 5> kFactStates = {"EXISTS", "WORKING", "UNKNOWN",
                                                         "NOT_PRESENT", "PREVIOUSLY_WORKING"};

template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& values) {
  for (std::string_view candidate : values) {
    if (value == candidate) return true;
  }
  return false;
}

std::unexpected<std::string> fault(std::string message) {
  return std::unexpected(std::move(message));
}

// Each required block must stand exactly once directly under the root; the
// table order, not the document order, decides which fault is named.
Check check_required_blocks(const XmlDocument& doc, NodeId root) {
  std::array<int, kRequiredBlocks.size()> counts{};
  for (NodeId child = first_child_element(doc, root); child != kNoNode;
       child = next_sibling_element(doc, child)) {
    for (std::size_t i = 0; i < kRequiredBlocks.size(); ++i) {
      if (doc.local_name(child) == kRequiredBlocks[i] && counts[i] < 2) ++counts[i];
    }
  }
  for (std::size_t i = 0; i < kRequiredBlocks.size(); ++i) {
    if (counts[i] == 0)
      return fault(fmt::format("Missing required block <{}>.", kRequiredBlocks[i]));
    if (counts[i] > 1)
      return fault(fmt::format("Duplicate required block <{}>.", kRequiredBlocks[i]));
  }
  return {};
}

Check check_target(const XmlDocument& doc, NodeId target) {
  const auto executor = child_text(doc, target, "executor");
  if (!executor) return fault("Missing <executor> inside <target>.");
  if (!is_one_of(*executor, kExecutors)) {
    return fault("executor must be CODEX, WORK, or CODEX_OR_WORK.");
  }
  const auto user_intent = child_text(doc, target, "user_intent");
  if (!user_intent) return fault("Missing <user_intent> inside <target>.");
  if (user_intent->empty()) return fault("user_intent must not be empty.");
  return {};
}

// Presence then blankness of each named child, one name after the other.
// `owner` and `id` name the element in a fault ("Fact E1").
template <std::size_t N>
Check check_filled_children(const XmlDocument& doc, NodeId element, std::string_view owner,
                            std::string_view id, const std::array<std::string_view, N>& names) {
  for (std::string_view name : names) {
    const auto text = child_text(doc, element, name);
    if (!text) return fault(fmt::format("{} {} is missing <{}>.", owner, id, name));
    if (text->empty()) return fault(fmt::format("{} {} has an empty <{}>.", owner, id, name));
  }
  return {};
}

Check check_fact(const XmlDocument& doc, NodeId fact, IdSet& evidence_ids) {
  if (doc.local_name(fact) != "fact") {
    return fault("known_evidence may contain only <fact> elements.");
  }
  const auto id = find_attribute(doc, fact, "id");
  if (!id) return fault("Every fact must have an id.");
  if (!is_id_of_kind(*id, 'E')) {
    return fault(fmt::format("Invalid evidence id '{}'. Expected E followed by digits.", *id));
  }
  if (!evidence_ids.insert(*id)) {
    return fault(fmt::format("Duplicate evidence id '{}'.", *id));
  }
  const auto type = find_attribute(doc, fact, "type");
  if (!type) return fault(fmt::format("Fact {} must have a type.", *id));
  if (!is_one_of(*type, kFactTypes)) {
    return fault(fmt::format("Invalid type '{}' in fact {}.", *type, *id));
  }
  constexpr std::array<std::string_view, 3> kFactChildren = {"subject", "state", "location"};
  if (auto filled = check_filled_children(doc, fact, "Fact", *id, kFactChildren); !filled) {
    return filled;
  }
  const std::string_view state = *child_text(doc, fact, "state");
  if (!is_one_of(state, kFactStates)) {
    return fault(fmt::format("Invalid state '{}' in fact {}.", state, *id));
  }
  return {};
}

Check check_target_ref(const XmlDocument& doc, NodeId requested_change, const IdSet& evidence_ids) {
  const auto target_ref = find_attribute(doc, requested_change, "target_ref");
  if (!target_ref) return fault("requested_change must have a target_ref.");
  if (!is_id_of_kind(*target_ref, 'E')) {
    return fault(
        fmt::format("Invalid target_ref '{}'. Expected E followed by digits.", *target_ref));
  }
  if (!evidence_ids.contains(*target_ref)) {
    return fault(fmt::format("target_ref '{}' does not reference an existing fact.", *target_ref));
  }
  return {};
}

Check check_unknown(const XmlDocument& doc, NodeId unknown, IdSet& unknown_ids) {
  if (doc.local_name(unknown) != "unknown") {
    return fault("known_unknowns may contain only <unknown> elements.");
  }
  const auto id = find_attribute(doc, unknown, "id");
  if (!id) return fault("Every unknown must have an id.");
  if (!is_id_of_kind(*id, 'U')) {
    return fault(fmt::format("Invalid unknown id '{}'. Expected U followed by digits.", *id));
  }
  if (!unknown_ids.insert(*id)) {
    return fault(fmt::format("Duplicate unknown id '{}'.", *id));
  }
  constexpr std::array<std::string_view, 2> kUnknownChildren = {"subject", "detail"};
  return check_filled_children(doc, unknown, "Unknown", *id, kUnknownChildren);
}

}  // namespace

std::expected<void, std::string> validate_input(std::string_view input_text) {
  const auto document = read_xml(input_text);
  if (!document) return fault("Malformed XML: " + document.error());
  const XmlDocument& doc = *document;
  const NodeId root = doc.root();

  if (doc.local_name(root) != "onsetra_input")
    return fault("Root element must be <onsetra_input>.");
  if (find_attribute(doc, root, "version") != "1.2") {
    return fault("onsetra_input version must be 1.2.");
  }
  if (auto blocks = check_required_blocks(doc, root); !blocks) return blocks;

  if (auto target = check_target(doc, find_child(doc, root, "target")); !target) return target;

  for (std::string_view block : {"current_state", "requested_change"}) {
    if (is_blank(element_text(doc, find_child(doc, root, block)))) {
      return fault(fmt::format("{} must not be empty.", block));
    }
  }

  IdSet evidence_ids;
  const NodeId known_evidence = find_child(doc, root, "known_evidence");
  for (NodeId fact = first_child_element(doc, known_evidence); fact != kNoNode;
       fact = next_sibling_element(doc, fact)) {
    if (auto checked = check_fact(doc, fact, evidence_ids); !checked) return checked;
  }

  const NodeId requested_change = find_child(doc, root, "requested_change");
  if (auto ref = check_target_ref(doc, requested_change, evidence_ids); !ref) return ref;

  IdSet unknown_ids;
  const NodeId known_unknowns = find_child(doc, root, "known_unknowns");
  for (NodeId unknown = first_child_element(doc, known_unknowns); unknown != kNoNode;
       unknown = next_sibling_element(doc, unknown)) {
    if (auto checked = check_unknown(doc, unknown, unknown_ids); !checked) return checked;
  }
  return {};
}

}  // namespace onsetra
