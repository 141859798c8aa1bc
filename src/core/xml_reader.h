// Reads an XML text into a compact, read-only tree. Nodes live in one arena in
// document order (a pre-order walk), so "the first match in document order" is
// a plain scan by index and no walk ever recurses.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace onsetra {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;

enum class NodeKind : std::uint8_t { Element, Text, Comment, ProcessingInstruction };

class XmlDocument {
 public:
  NodeId root() const { return 0; }
  std::size_t node_count() const { return nodes_.size(); }

  NodeKind kind(NodeId node) const { return static_cast<NodeKind>(shapes_[node] & kKindBits); }
  // In document order a node's first child, when it has one, comes right after it.
  NodeId first_child(NodeId node) const {
    return (shapes_[node] & kHasChildren) != 0 ? node + 1 : kNoNode;
  }
  NodeId next_sibling(NodeId node) const { return nodes_[node].next_sibling; }

  // Element: its local name. Text: the character data between two pieces of
  // markup, decoded and merged (text that is only white space gets no node).
  // Otherwise empty.
  std::string_view local_name(NodeId node) const;
  std::string_view text(NodeId node) const;

  // The value of the first attribute (document order) with this local name.
  std::optional<std::string_view> attribute(NodeId element, std::string_view local_name) const;

  // Calls `visit(element)` for each element with this local name in document
  // order until it returns false. Names are compared once, not per element.
  template <class Visit>
  void for_each_element_named(std::string_view local_name, Visit visit) const {
    const std::uint32_t name = name_index(local_name);
    if (name == kNoName) return;
    for (NodeId node = 0; node < nodes_.size(); ++node) {
      if (kind(node) == NodeKind::Element && nodes_[node].content.offset == name && !visit(node)) {
        return;
      }
    }
  }

 private:
  friend class XmlTreeBuilder;

  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  // 12 bytes, and one byte of shape beside it: a document holds about one node
  // per 15 bytes of text, so the node's size decides the tree's. A text node's
  // content is its character data; an element's holds the index of its local
  // name in names_ and its first attribute (kNoAttribute when it has none).
  struct Node {
    Span content;
    NodeId next_sibling = kNoNode;
  };
  static constexpr std::uint8_t kKindBits = 0x03;
  static constexpr std::uint8_t kHasChildren = 0x80;
  static constexpr std::uint32_t kNoAttribute = UINT32_MAX;
  static constexpr std::uint32_t kNoName = UINT32_MAX;

  // The index of this local name in names_, or kNoName.
  std::uint32_t name_index(std::string_view local_name) const;

  // An element's attributes stand together; the last one carries kLastAttribute
  // in its name index.
  struct Attribute {
    std::uint32_t name = 0;
    Span value;
  };
  static constexpr std::uint32_t kLastAttribute = 0x80000000;

  // Offsets below the source's size point into the source text itself; the
  // rest point into strings_, past the source.
  bool in_source(Span span) const { return span.offset < source_.size(); }
  std::string_view view(Span span) const {
    return in_source(span)
               ? source_.substr(span.offset, span.length)
               : std::string_view(strings_.data() + (span.offset - source_.size()), span.length);
  }

  std::vector<Node> nodes_;
  std::vector<std::uint8_t> shapes_;  // NodeKind, and kHasChildren
  std::vector<Attribute> attributes_;
  std::vector<Span> names_;  // each distinct local name once
  // Character data that reads exactly as written stays in the source; names,
  // attribute values and texts changed by reading (references, CDATA, line
  // ends) are copied into strings_, back to back.
  std::string_view source_;
  std::string strings_;
};

// Parses `text` as UTF-8 (whatever its declaration says), with namespace
// processing, and refuses any document type declaration the moment it starts.
// The error is one line: the reader's description with line and column.
// The document refers to `text` and must not outlive it.
std::expected<XmlDocument, std::string> read_xml(std::string_view text);

}  // namespace onsetra
