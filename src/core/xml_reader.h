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

  NodeKind kind(NodeId node) const { return nodes_[node].kind; }
  // In document order a node's first child, when it has one, comes right after it.
  NodeId first_child(NodeId node) const { return nodes_[node].has_children ? node + 1 : kNoNode; }
  NodeId next_sibling(NodeId node) const { return nodes_[node].next_sibling; }

  // Element: its local name. Text: the merged character data. Otherwise empty.
  std::string_view local_name(NodeId node) const;
  std::string_view text(NodeId node) const;

  // The value of the first attribute (document order) with this local name.
  std::optional<std::string_view> attribute(NodeId element, std::string_view local_name) const;

 private:
  friend class XmlTreeBuilder;

  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  // 20 bytes: a document has about one node per 15 bytes of text, so the
  // node's size decides the tree's. The attributes of a node run up to the next
  // node's first_attribute, which spares a count.
  struct Node {
    Span content;  // the local name of an element, the text of a text node
    NodeId next_sibling = kNoNode;
    std::uint32_t first_attribute = 0;
    NodeKind kind = NodeKind::Element;
    bool has_children = false;
  };
  struct Attribute {
    Span name;
    Span value;
  };

  std::string_view view(Span span) const { return {strings_.data() + span.offset, span.length}; }

  std::vector<Node> nodes_;
  std::vector<Attribute> attributes_;
  std::string strings_;  // every name and text, back to back
};

// Parses `text` as UTF-8 (whatever its declaration says), with namespace
// processing, and refuses any document type declaration the moment it starts.
// The error is one line: the reader's description with line and column.
std::expected<XmlDocument, std::string> read_xml(std::string_view text);

}  // namespace onsetra
