// The reading conventions every stage applies to the input tree: children are
// found by local name, an element's text is the character data at the start of
// its content, and texts are trimmed of Unicode white space before tests.
#pragma once

#include <optional>
#include <string_view>

#include "xml_reader.h"

namespace onsetra {

// The first direct child element with this local name, or kNoNode.
NodeId find_child(const XmlDocument& document, NodeId element, std::string_view name);

// Iteration over direct child elements, passing over every other node.
NodeId first_child_element(const XmlDocument& document, NodeId element);
NodeId next_sibling_element(const XmlDocument& document, NodeId node);

// The character data before the element's first child that is not character
// data; empty when the content starts with an element, comment or instruction.
std::string_view element_text(const XmlDocument& document, NodeId element);

// Removes the Unicode White_Space characters at both ends.
std::string_view trim_text(std::string_view text);

inline bool is_blank(std::string_view text) {
  return trim_text(text).empty();
}

// trim_text(element_text(...)) of the first child named `name`, or nullopt when
// there is no such child.
std::optional<std::string_view> child_text(const XmlDocument& document, NodeId element,
                                           std::string_view name);

inline std::optional<std::string_view> find_attribute(const XmlDocument& document, NodeId element,
                                                      std::string_view name) {
  return document.attribute(element, name);
}

// True when `value` is `letter` followed by one or more ASCII digits.
bool is_id_of_kind(std::string_view value, char letter);

}  // namespace onsetra
