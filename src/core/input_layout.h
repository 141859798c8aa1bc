// The layout of an onsetra_input document: its root and version, the blocks
// under the root in the order a written document gives them, and the
// elements and attributes inside them. The validator holds a document to it,
// the stages read it by these names, and the agent server writes its input
// object in it.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace onsetra::input_layout {

inline constexpr std::string_view kRoot = "onsetra_input";
inline constexpr std::string_view kVersionAttribute = "version";
inline constexpr std::string_view kVersion = "1.2";

// The blocks directly under the root, each there exactly once.
inline constexpr std::string_view kTarget = "target";
inline constexpr std::string_view kCurrentState = "current_state";
inline constexpr std::string_view kRequestedChange = "requested_change";
inline constexpr std::string_view kKnownEvidence = "known_evidence";
inline constexpr std::string_view kKnownConstraints = "known_constraints";
inline constexpr std::string_view kKnownUnknowns = "known_unknowns";
inline constexpr std::array<std::string_view, 6> kBlocks = {
    kTarget, kCurrentState, kRequestedChange, kKnownEvidence, kKnownConstraints, kKnownUnknowns};

// Inside <target>.
inline constexpr std::string_view kExecutor = "executor";
inline constexpr std::string_view kUserIntent = "user_intent";

// The attribute of <requested_change> that names the target fact.
inline constexpr std::string_view kTargetRef = "target_ref";

// An item listed in a block: its element, the element's attributes, and its
// child elements, each on a line of its own in a written document.
struct ListedItem {
  std::string_view block;    // known_evidence
  std::string_view element;  // fact
  std::span<const std::string_view> attributes;
  std::span<const std::string_view> children;
};

// The attributes of a fact and of an unknown, and the fact's state.
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kState = "state";

// The listed items' elements and the children they share.
inline constexpr std::string_view kFactElement = "fact";
inline constexpr std::string_view kUnknownElement = "unknown";
inline constexpr std::string_view kSubject = "subject";
inline constexpr std::string_view kLocation = "location";
inline constexpr std::string_view kDetail = "detail";

inline constexpr std::array<std::string_view, 2> kFactAttributes = {kId, kType};
inline constexpr std::array<std::string_view, 3> kFactChildren = {kSubject, kState, kLocation};
inline constexpr std::array<std::string_view, 1> kUnknownAttributes = {kId};
inline constexpr std::array<std::string_view, 2> kUnknownChildren = {kSubject, kDetail};

inline constexpr ListedItem kFact{kKnownEvidence, kFactElement, kFactAttributes, kFactChildren};
inline constexpr ListedItem kUnknown{kKnownUnknowns, kUnknownElement, kUnknownAttributes,
                                     kUnknownChildren};

}  // namespace onsetra::input_layout
