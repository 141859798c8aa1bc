/*
 * Finds child elements in the XML tree and trims the text taken from them. The child lookups pass
 * over nodes that are not elements and report absence as kNoNode; child_text chains find_child,
 * element_text and trim_text and turns that absence into nullopt. Trimming only narrows a view, so
 * the text underneath has to outlive the result.
 */
#include "reading.h"

#include <array>

namespace onsetra {

NodeId first_child_element(const XmlDocument& document, NodeId element) {
  NodeId child = document.first_child(element);
  while (child != kNoNode && document.kind(child) != NodeKind::Element) {
    child = document.next_sibling(child);
  }
  return child;
}

// `node` itself is not a candidate, so a loop can feed each result back in until kNoNode ends it.
NodeId next_sibling_element(const XmlDocument& document, NodeId node) {
  NodeId sibling = document.next_sibling(node);
  while (sibling != kNoNode && document.kind(sibling) != NodeKind::Element) {
    sibling = document.next_sibling(sibling);
  }
  return sibling;
}

NodeId find_child(const XmlDocument& document, NodeId element, std::string_view name) {
  for (NodeId child = first_child_element(document, element); child != kNoNode;
       child = next_sibling_element(document, child)) {
    if (document.local_name(child) == name) return child;
  }
  return kNoNode;
}

std::string_view element_text(const XmlDocument& document, NodeId element) {
  // The reader merges adjacent character data, so the leading text is at most
  // one node.
  const NodeId first = document.first_child(element);
  return first != kNoNode ? document.text(first) : std::string_view{};
}

namespace {

// The UTF-8 encodings of the White_Space characters above ASCII.
constexpr std::array<std::string_view, 19> kWideWhiteSpace = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

bool is_ascii_white_space(char c) {
  return (c >= '\t' && c <= '\r') || c == ' ';
}

// The length of the white-space character at the front (or back) of `text`, or 0.
std::size_t white_space_at(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  const char edge = at_end ? text.back() : text.front();
  if (is_ascii_white_space(edge)) return 1;
  // Each wide encoding starts and ends with a byte of 0x80 or above, so an ASCII edge needs no
  // table search.
  if (static_cast<unsigned char>(edge) < 0x80) return 0;
  auto matches = [&](std::string_view candidate) {
    return at_end ? text.ends_with(candidate) : text.starts_with(candidate);
  };
  for (std::string_view candidate : kWideWhiteSpace) {
    if (matches(candidate)) return candidate.size();
  }
  return 0;
}

}  // namespace

// Each step drops one whole character, two bytes for a no-break space, so none is split. The first
// loop already empties an all-white text.
std::string_view trim_text(std::string_view text) {
  while (std::size_t n = white_space_at(text, false)) text.remove_prefix(n);
  while (std::size_t n = white_space_at(text, true)) text.remove_suffix(n);
  return text;
}

std::optional<std::string_view> child_text(const XmlDocument& document, NodeId element,
                                           std::string_view name) {
  const NodeId child = find_child(document, element, name);
  // nullopt means the child is missing; a blank child gives an empty view instead.
  if (child == kNoNode) return std::nullopt;
  return trim_text(element_text(document, child));
}

bool is_id_of_kind(std::string_view value, char letter) {
  // A lone letter fails here: with letter `F`, `F12` passes and `F` does not. The digits are not
  // converted, so their count has no limit.
  if (value.size() < 2 || value.front() != letter) return false;
  for (char c : value.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace onsetra
