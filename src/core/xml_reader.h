// Reads an XML text into a compact, read-only tree. Nodes live in one arena in
// document order (a pre-order walk), so "the first match in document order" is
// a plain scan by index and no walk ever recurses. Elements are read through
// `Element`, a handle of a document pointer and a node id that is cheap to
// copy; an empty handle tests false and answers every question with nothing.
// A handle points into its document, which must stay where it is (not moved
// or destroyed) while the handle is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace onsetra::xml {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;

enum class NodeKind : std::uint8_t { Element, Text, Comment, ProcessingInstruction };

class XmlDocument;
class ElementRange;

class Element {
 public:
  Element() = default;  // empty

  explicit operator bool() const { return document_ != nullptr; }
  bool operator==(const Element&) const = default;

  NodeId id() const { return node_; }

  // The local name: whatever namespace prefix the element carries is dropped.
  std::string_view name() const;

  // The value of the first attribute (document order) with this local name,
  // exactly as read: not trimmed.
  std::optional<std::string_view> attribute(std::string_view local_name) const;

  // The character data at the start of the content, up to the first child
  // that is not character data; empty when the content starts with an element,
  // comment or processing instruction.
  std::string_view text() const;

  // The first direct child element with this local name.
  Element child(std::string_view local_name) const;

  // The next element with the same parent, passing over every other node.
  Element next_sibling() const;

  // The direct child elements, in document order.
  ElementRange children() const;

 private:
  friend class XmlDocument;
  Element(const XmlDocument* document, NodeId node) : document_(document), node_(node) {}

  const XmlDocument* document_ = nullptr;
  NodeId node_ = kNoNode;
};

class ElementRange {
 public:
  class Iterator {
   public:
    using value_type = Element;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    explicit Iterator(Element element) : element_(element) {}
    Element operator*() const { return element_; }
    Iterator& operator++() {
      element_ = element_.next_sibling();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator&) const = default;

   private:
    Element element_;
  };

  explicit ElementRange(Element first) : first_(first) {}
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(); }

 private:
  Element first_;
};

class XmlDocument {
 public:
  XmlDocument() = default;
  // Move-only: a copy would cost as much as the document again, and the
  // handles taken from the original would still point into the original.
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  XmlDocument(XmlDocument&&) = default;
  XmlDocument& operator=(XmlDocument&&) = default;

  Element root() const { return element(0); }
  std::size_t node_count() const { return nodes_.size(); }

  // The handle of a node that is an element; empty for any other node.
  Element element(NodeId node) const {
    return node < nodes_.size() && kind(node) == NodeKind::Element ? Element(this, node)
                                                                   : Element();
  }

  NodeKind kind(NodeId node) const { return static_cast<NodeKind>(shapes_[node] & kKindBits); }
  // In document order a node's first child, when it has one, comes right after it.
  NodeId first_child(NodeId node) const {
    return (shapes_[node] & kHasChildren) != 0 ? node + 1 : kNoNode;
  }
  NodeId next_sibling(NodeId node) const { return nodes_[node].next_sibling; }

  // Element: its local name. Otherwise empty.
  std::string_view local_name(NodeId node) const {
    return kind(node) == NodeKind::Element ? view(names_[nodes_[node].element.name])
                                           : std::string_view{};
  }
  // Text: the character data between two pieces of markup, decoded and merged
  // (text that is only white space gets no node). Otherwise empty.
  std::string_view text(NodeId node) const {
    return kind(node) == NodeKind::Text ? view(nodes_[node].text) : std::string_view{};
  }

  // Calls `visit(element)` for each element with this local name in document
  // order until it returns false. Names are compared once, not per element.
  template <class Visit>
  void for_each_element_named(std::string_view local_name, Visit visit) const {
    const std::uint32_t name = name_index(local_name);
    if (name == kNoName) return;
    for (NodeId node = 0; node < nodes_.size(); ++node) {
      if (kind(node) == NodeKind::Element && nodes_[node].element.name == name &&
          !visit(Element(this, node))) {
        return;
      }
    }
  }

 private:
  friend class Element;
  friend class XmlTreeBuilder;

  struct Span {
    std::uint32_t offset;
    std::uint32_t length;
  };
  struct ElementFields {
    std::uint32_t name;             // index in names_
    std::uint32_t first_attribute;  // index in attributes_, or kNoAttribute
  };
  // 12 bytes, and one byte of shape beside it: a document holds about one node
  // per 15 bytes of text, so the node's size decides the tree's. Which half of
  // the union holds is the node's kind; comments and instructions use neither.
  struct Node {
    union {
      ElementFields element;
      Span text;  // its character data
    };
    NodeId next_sibling = kNoNode;
  };
  static constexpr std::uint8_t kKindBits = 0x03;
  static constexpr std::uint8_t kHasChildren = 0x80;
  static constexpr std::uint32_t kNoAttribute = UINT32_MAX;
  static constexpr std::uint32_t kNoName = UINT32_MAX;

  // An element's attributes stand together; the last one is marked.
  struct Attribute {
    std::uint32_t name : 31;  // index in names_
    std::uint32_t is_last : 1;
    Span value;
  };

  // The first element among `node` and its next siblings; empty when there is
  // none (or `node` is kNoNode).
  Element element_from(NodeId node) const {
    while (node != kNoNode && kind(node) != NodeKind::Element) node = nodes_[node].next_sibling;
    return node != kNoNode ? Element(this, node) : Element();
  }

  // The index of this local name in names_, or kNoName.
  std::uint32_t name_index(std::string_view local_name) const;

  // Whether names_[name] is `local_name`; the lengths decide most answers.
  bool is_name(std::uint32_t name, std::string_view local_name) const;

  // Offsets below the source's size point into the source text itself; the
  // rest point into strings_, past the source.
  std::string_view view(Span span) const {
    return span.offset < source_.size()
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

inline std::string_view Element::name() const {
  return document_ != nullptr ? document_->local_name(node_) : std::string_view{};
}

// The reader merges adjacent character data, so the leading text is at most
// one node.
inline std::string_view Element::text() const {
  if (document_ == nullptr) return {};
  const NodeId first = document_->first_child(node_);
  return first != kNoNode ? document_->text(first) : std::string_view{};
}

inline Element Element::next_sibling() const {
  if (document_ == nullptr) return {};
  return document_->element_from(document_->next_sibling(node_));
}

inline ElementRange Element::children() const {
  if (document_ == nullptr) return ElementRange(Element());
  return ElementRange(document_->element_from(document_->first_child(node_)));
}

// Where a document keeps the character data that reads exactly as written,
// most of its text.
enum class TextStorage {
  InSource,  // as spans of the text read, which must outlive the document
  Copied,    // copied into the document, which then needs nothing of the text
};

// Parses `text` as UTF-8 (whatever its declaration says), with namespace
// processing, and refuses any document type declaration the moment it starts.
// The error is one line: the reader's description with line and column.
// Unless `storage` says Copied, the document refers to `text` and must not
// outlive it.
std::expected<XmlDocument, std::string> read_xml(std::string_view text,
                                                 TextStorage storage = TextStorage::InSource);

}  // namespace onsetra::xml
