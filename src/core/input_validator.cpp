/*
 * Runs a fixed chain of checks over a parsed document and hands back the first fault as a message.
 * Each check returns an empty success or a fault, and validate_input stops at the first fault. The
 * order carries meaning: the block check comes before the code that reads those blocks, and the
 * facts are walked before target_ref because that walk fills the set of ids it is looked up in.
 * The id sets hold views into the document and last for one validation.
 */
#include "input_validator.h"

#include <fmt/format.h>

#include <array>
#include <span>

#include "core/input_layout.h"
#include "core/input_values.h"
#include "id_set.h"
#include "reading.h"

namespace onsetra {
namespace {

using Check = std::expected<void, std::string>;
using xml::Element;

using input_layout::kBlocks;
using input_values::kExecutors;
using input_values::kFactStates;
using input_values::kFactTypes;

// The size is a parameter so that tables of different lengths share one test. The match is exact:
// "working" is not WORKING.
template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& values) {
  for (std::string_view candidate : values) {
    if (value == candidate) return true;
  }
  return false;
}

// Serves every return type used here, since std::unexpected<std::string> converts to any
// std::expected whose error is a std::string.
std::unexpected<std::string> fault(std::string message) {
  return std::unexpected(std::move(message));
}

// Each required block must stand exactly once directly under the root; the
// table order, not the document order, decides which fault is named.
Check check_required_blocks(Element root) {
  std::array<int, kBlocks.size()> counts{};
  for (const Element child : root.children()) {
    for (std::size_t i = 0; i < kBlocks.size(); ++i) {
      // Counting stops at 2, which is enough to tell a duplicate. A child whose name is not in the
      // table raises no count and so passes unreported.
      if (child.name() == kBlocks[i] && counts[i] < 2) ++counts[i];
    }
  }
  // With two <known_evidence> and no <known_unknowns>, the duplicate is named, as known_evidence
  // comes earlier in the table.
  for (std::size_t i = 0; i < kBlocks.size(); ++i) {
    if (counts[i] == 0) return fault(fmt::format("Missing required block <{}>.", kBlocks[i]));
    if (counts[i] > 1) return fault(fmt::format("Duplicate required block <{}>.", kBlocks[i]));
  }
  return {};
}

Check check_target(Element target) {
  const auto executor = child_text(target, input_layout::kExecutor);
  if (!executor) return fault("Missing <executor> inside <target>.");
  if (!is_one_of(*executor, kExecutors)) {
    return fault("executor must be CODEX, WORK, or CODEX_OR_WORK.");
  }
  const auto user_intent = child_text(target, input_layout::kUserIntent);
  if (!user_intent) return fault("Missing <user_intent> inside <target>.");
  if (user_intent->empty()) return fault("user_intent must not be empty.");
  return {};
}

// Presence then blankness of each named child, one name after the other.
// `owner` and `id` name the element in a fault ("Fact E1").
Check check_filled_children(Element element, std::string_view owner, std::string_view id,
                            std::span<const std::string_view> names) {
  // Both tests are done on one name before the next is looked at: a fact E1 with an empty
  // <subject> and no <state> gets "Fact E1 has an empty <subject>."
  for (std::string_view name : names) {
    const auto text = child_text(element, name);
    if (!text) return fault(fmt::format("{} {} is missing <{}>.", owner, id, name));
    if (text->empty()) return fault(fmt::format("{} {} has an empty <{}>.", owner, id, name));
  }
  return {};
}

// A listed item's place in the layout, and what the messages about its id
// call it.
struct ListedItem {
  input_layout::ListedItem layout;  // known_evidence, fact
  std::string_view id_kind;         // evidence
  char id_letter;                   // E
};
constexpr ListedItem kFactItem{input_layout::kFact, "evidence", 'E'};
constexpr ListedItem kUnknownItem{input_layout::kUnknown, "unknown", 'U'};

// The item's id, once its element, the id's presence, form and uniqueness
// are checked; `ids` gains it.
std::expected<std::string_view, std::string> checked_item_id(Element item, const ListedItem& kind,
                                                             IdSet& ids) {
  // The element's name is tested first, so a stray element is reported as such and not as an item
  // with a bad id.
  if (item.name() != kind.layout.element) {
    return fault(
        fmt::format("{} may contain only <{}> elements.", kind.layout.block, kind.layout.element));
  }
  const auto id = item.attribute(input_layout::kId);
  if (!id) return fault(fmt::format("Every {} must have an id.", kind.layout.element));
  if (!is_id_of_kind(*id, kind.id_letter)) {
    return fault(fmt::format("Invalid {} id '{}'. Expected {} followed by digits.", kind.id_kind,
                             *id, kind.id_letter));
  }
  // The id goes in only after its form is checked, so the set holds well-formed ids only. It keeps
  // a view, not a copy, so the document must outlive the set.
  if (!ids.insert(*id)) return fault(fmt::format("Duplicate {} id '{}'.", kind.id_kind, *id));
  return *id;
}

Check check_fact(Element fact, IdSet& evidence_ids) {
  auto id = checked_item_id(fact, kFactItem, evidence_ids);
  // The error is wrapped again because the two results hold different value types, an id there and
  // nothing here.
  if (!id) return fault(std::move(id.error()));
  const auto type = fact.attribute(input_layout::kType);
  if (!type) return fault(fmt::format("Fact {} must have a type.", *id));
  if (!is_one_of(*type, kFactTypes)) {
    return fault(fmt::format("Invalid type '{}' in fact {}.", *type, *id));
  }
  // Comes before the state is tested against its table, so an absent state is reported as missing
  // and not as an invalid empty value.
  if (auto filled = check_filled_children(fact, "Fact", *id, input_layout::kFact.children);
      !filled) {
    return filled;
  }
  // Present and filled, as just checked.
  const std::string_view state = child_text(fact, input_layout::kState).value_or("");
  if (!is_one_of(state, kFactStates)) {
    return fault(fmt::format("Invalid state '{}' in fact {}.", state, *id));
  }
  return {};
}

// Form is tested before existence: "X1" is an invalid target_ref, while "E9" with no such fact
// does not reference an existing one. The type of the fact is not looked at, so a constraint
// passes here and is refused only by classify_evidence.
Check check_target_ref(Element requested_change, const IdSet& evidence_ids) {
  const auto target_ref = requested_change.attribute(input_layout::kTargetRef);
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

// Unknowns have a set of their own and take no type or state, so after the id only their filled
// children remain to be checked.
Check check_unknown(Element unknown, IdSet& unknown_ids) {
  auto id = checked_item_id(unknown, kUnknownItem, unknown_ids);
  if (!id) return fault(std::move(id.error()));
  return check_filled_children(unknown, "Unknown", *id, input_layout::kUnknown.children);
}

}  // namespace

std::expected<xml::XmlDocument, std::string> read_input_document(std::string_view input_text,
                                                                 xml::TextStorage storage) {
  auto document = xml::read_xml(input_text, storage);
  if (!document) return fault("Malformed XML: " + document.error());
  return document;
}

std::expected<void, std::string> validate_input(const xml::XmlDocument& document) {
  const Element root = document.root();
  if (root.name() != input_layout::kRoot) return fault("Root element must be <onsetra_input>.");
  // An absent version compares unequal as well, so it gets the same message as a wrong one.
  if (root.attribute(input_layout::kVersionAttribute) != input_layout::kVersion) {
    return fault("onsetra_input version must be 1.2.");
  }
  // Once this passes, each block looked up by name below is there, and there is only one of it.
  if (auto blocks = check_required_blocks(root); !blocks) return blocks;

  if (auto target = check_target(root.child(input_layout::kTarget)); !target) return target;

  // For these two blocks only blank text is refused at this point; the target_ref attribute of
  // requested_change has to wait for the fact ids.
  for (std::string_view block : {input_layout::kCurrentState, input_layout::kRequestedChange}) {
    if (is_blank(root.child(block).text())) {
      return fault(fmt::format("{} must not be empty.", block));
    }
  }

  const Element known_evidence = root.child(input_layout::kKnownEvidence);
  // Sized by the number of children, an upper bound on the ids to come, so the set need not grow
  // during the walk.
  IdSet evidence_ids(child_element_count(known_evidence));
  // An empty known_evidence gets through this loop, but no target_ref can then be found in the
  // set, so an accepted document has at least one fact.
  for (const Element fact : known_evidence.children()) {
    if (auto checked = check_fact(fact, evidence_ids); !checked) return checked;
  }

  // Has to follow the whole loop, since the target may be the last fact listed.
  if (auto ref = check_target_ref(root.child(input_layout::kRequestedChange), evidence_ids); !ref)
    return ref;

  const Element known_unknowns = root.child(input_layout::kKnownUnknowns);
  IdSet unknown_ids(child_element_count(known_unknowns));
  // No later check needs these ids; the set serves only to find duplicates. An empty
  // known_unknowns is accepted.
  for (const Element unknown : known_unknowns.children()) {
    if (auto checked = check_unknown(unknown, unknown_ids); !checked) return checked;
  }
  return {};
}

std::expected<void, std::string> validate_input(std::string_view input_text) {
  // The document may refer to input_text instead of copying it, which is fine here because it is
  // dropped before this call returns.
  const auto document = read_input_document(input_text);
  if (!document) return fault(document.error());
  return validate_input(*document);
}

}  // namespace onsetra
