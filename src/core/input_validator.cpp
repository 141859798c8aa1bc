#include "input_validator.h"

#include <fmt/format.h>

#include <array>

#include "core/input_values.h"
#include "id_set.h"
#include "reading.h"

namespace onsetra {
namespace {

using Check = std::expected<void, std::string>;
using xml::Element;

constexpr std::array<std::string_view, 6> kRequiredBlocks = {
    "target",         "current_state",     "requested_change",
    "known_evidence", "known_constraints", "known_unknowns"};

using input_values::kExecutors;
using input_values::kFactStates;
using input_values::kFactTypes;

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
Check check_required_blocks(Element root) {
  std::array<int, kRequiredBlocks.size()> counts{};
  for (const Element child : root.children()) {
    for (std::size_t i = 0; i < kRequiredBlocks.size(); ++i) {
      if (child.name() == kRequiredBlocks[i] && counts[i] < 2) ++counts[i];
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

Check check_target(Element target) {
  const auto executor = child_text(target, "executor");
  if (!executor) return fault("Missing <executor> inside <target>.");
  if (!is_one_of(*executor, kExecutors)) {
    return fault("executor must be CODEX, WORK, or CODEX_OR_WORK.");
  }
  const auto user_intent = child_text(target, "user_intent");
  if (!user_intent) return fault("Missing <user_intent> inside <target>.");
  if (user_intent->empty()) return fault("user_intent must not be empty.");
  return {};
}

// Presence then blankness of each named child, one name after the other.
// `owner` and `id` name the element in a fault ("Fact E1").
template <std::size_t N>
Check check_filled_children(Element element, std::string_view owner, std::string_view id,
                            const std::array<std::string_view, N>& names) {
  for (std::string_view name : names) {
    const auto text = child_text(element, name);
    if (!text) return fault(fmt::format("{} {} is missing <{}>.", owner, id, name));
    if (text->empty()) return fault(fmt::format("{} {} has an empty <{}>.", owner, id, name));
  }
  return {};
}

// What the messages about a listed item's element and id call it.
struct ListedItem {
  std::string_view block;    // known_evidence
  std::string_view element;  // fact
  std::string_view id_kind;  // evidence
  char id_letter;            // E
};
constexpr ListedItem kFactItem{"known_evidence", "fact", "evidence", 'E'};
constexpr ListedItem kUnknownItem{"known_unknowns", "unknown", "unknown", 'U'};

// The item's id, once its element, the id's presence, form and uniqueness
// are checked; `ids` gains it.
std::expected<std::string_view, std::string> checked_item_id(Element item, const ListedItem& kind,
                                                             IdSet& ids) {
  if (item.name() != kind.element) {
    return fault(fmt::format("{} may contain only <{}> elements.", kind.block, kind.element));
  }
  const auto id = item.attribute("id");
  if (!id) return fault(fmt::format("Every {} must have an id.", kind.element));
  if (!is_id_of_kind(*id, kind.id_letter)) {
    return fault(fmt::format("Invalid {} id '{}'. Expected {} followed by digits.", kind.id_kind,
                             *id, kind.id_letter));
  }
  if (!ids.insert(*id)) return fault(fmt::format("Duplicate {} id '{}'.", kind.id_kind, *id));
  return *id;
}

Check check_fact(Element fact, IdSet& evidence_ids) {
  auto id = checked_item_id(fact, kFactItem, evidence_ids);
  if (!id) return fault(std::move(id.error()));
  const auto type = fact.attribute("type");
  if (!type) return fault(fmt::format("Fact {} must have a type.", *id));
  if (!is_one_of(*type, kFactTypes)) {
    return fault(fmt::format("Invalid type '{}' in fact {}.", *type, *id));
  }
  constexpr std::array<std::string_view, 3> kFactChildren = {"subject", "state", "location"};
  if (auto filled = check_filled_children(fact, "Fact", *id, kFactChildren); !filled) {
    return filled;
  }
  // Present and filled, as just checked.
  const std::string_view state = child_text(fact, "state").value_or("");
  if (!is_one_of(state, kFactStates)) {
    return fault(fmt::format("Invalid state '{}' in fact {}.", state, *id));
  }
  return {};
}

Check check_target_ref(Element requested_change, const IdSet& evidence_ids) {
  const auto target_ref = requested_change.attribute("target_ref");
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

Check check_unknown(Element unknown, IdSet& unknown_ids) {
  auto id = checked_item_id(unknown, kUnknownItem, unknown_ids);
  if (!id) return fault(std::move(id.error()));
  constexpr std::array<std::string_view, 2> kUnknownChildren = {"subject", "detail"};
  return check_filled_children(unknown, "Unknown", *id, kUnknownChildren);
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
  if (root.name() != "onsetra_input") return fault("Root element must be <onsetra_input>.");
  if (root.attribute("version") != "1.2") return fault("onsetra_input version must be 1.2.");
  if (auto blocks = check_required_blocks(root); !blocks) return blocks;

  if (auto target = check_target(root.child("target")); !target) return target;

  for (std::string_view block : {"current_state", "requested_change"}) {
    if (is_blank(root.child(block).text())) {
      return fault(fmt::format("{} must not be empty.", block));
    }
  }

  const Element known_evidence = root.child("known_evidence");
  IdSet evidence_ids(child_element_count(known_evidence));
  for (const Element fact : known_evidence.children()) {
    if (auto checked = check_fact(fact, evidence_ids); !checked) return checked;
  }

  if (auto ref = check_target_ref(root.child("requested_change"), evidence_ids); !ref) return ref;

  const Element known_unknowns = root.child("known_unknowns");
  IdSet unknown_ids(child_element_count(known_unknowns));
  for (const Element unknown : known_unknowns.children()) {
    if (auto checked = check_unknown(unknown, unknown_ids); !checked) return checked;
  }
  return {};
}

std::expected<void, std::string> validate_input(std::string_view input_text) {
  const auto document = read_input_document(input_text);
  if (!document) return fault(document.error());
  return validate_input(*document);
}

}  // namespace onsetra
