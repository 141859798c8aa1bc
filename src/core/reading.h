// The reading conventions every stage applies to the input tree: children are
// found by local name, an element's text is the character data at the start of
// its content, and texts are trimmed of Unicode white space before tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "plain_text.h"
#include "xml_reader.h"

namespace onsetra {

// The first direct child element with this local name; empty when there is
// none or `element` is empty.
inline xml::Element find_child(xml::Element element, std::string_view name) {
  return element.child(name);
}

// The character data before the element's first child that is not character
// data; empty when the content starts with an element, comment or instruction.
inline std::string_view element_text(xml::Element element) {
  return element.text();
}

// How many child elements `element` has: what a stage sizes its tables by
// before a pass over them, so that no table grows (and copies itself) on the
// way.
inline std::size_t child_element_count(xml::Element element) {
  std::size_t count = 0;
  for ([[maybe_unused]] const xml::Element child : element.children()) ++count;
  return count;
}

// trim_text(element_text(...)) of the first child named `name`, or nullopt when
// there is no such child.
inline std::optional<std::string_view> child_text(xml::Element element, std::string_view name) {
  const xml::Element child = element.child(name);
  if (!child) return std::nullopt;
  return trim_text(child.text());
}

}  // namespace onsetra
