#include "xml_reader.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "key_index.h"
#include "xml_text.h"

namespace onsetra::xml {

std::uint32_t XmlDocument::name_index(std::string_view local_name) const {
  for (std::uint32_t index = 0; index < names_.size(); ++index) {
    if (view(names_[index]) == local_name) return index;
  }
  return kNoName;
}

inline bool XmlDocument::is_name(std::uint32_t name, std::string_view local_name) const {
  const Span span = names_[name];
  return span.length == local_name.size() && same_text(view(span), local_name);
}

std::optional<std::string_view> Element::attribute(std::string_view local_name) const {
  if (document_ == nullptr) return std::nullopt;
  const XmlDocument& document = *document_;
  std::uint32_t index = document.nodes_[node_].element.first_attribute;
  if (index == XmlDocument::kNoAttribute) return std::nullopt;
  for (;; ++index) {
    const XmlDocument::Attribute& attribute = document.attributes_[index];
    if (document.is_name(attribute.name, local_name)) {
      return document.view(attribute.value);
    }
    if (attribute.is_last != 0) return std::nullopt;
  }
}

Element Element::child(std::string_view local_name) const {
  if (document_ == nullptr) return {};
  const XmlDocument& document = *document_;
  for (NodeId node = document.first_child(node_); node != kNoNode;
       node = document.next_sibling(node)) {
    if (document.kind(node) == NodeKind::Element &&
        document.is_name(document.nodes_[node].element.name, local_name)) {
      return Element(document_, node);
    }
  }
  return {};
}

namespace {

// Expat reports a namespaced name as "uri<separator>local" and refuses any
// namespace URI that contains the separator. 0xFF never occurs in UTF-8 text,
// so no URI can, and the local name is whatever follows the last one.
constexpr char kNamespaceSeparator = '\xFF';

// One pass finds both the end of the name and its last separator.
std::string_view strip_namespace(const XML_Char* name) {
  const XML_Char* local = name;
  const XML_Char* end = name;
  for (; *end != '\0'; ++end) {
    if (*end == kNamespaceSeparator) local = end + 1;
  }
  return {local, static_cast<std::size_t>(end - local)};
}

// Every offset in the tree is 32 bits wide and spans the source and the copied
// strings after it; decoded text is never longer than its source, so a source
// below this size always fits.
constexpr std::size_t kMaxDocumentBytes = std::numeric_limits<std::uint32_t>::max() / 2;

// An attribute keeps its name's index in 31 bits. Every name takes at least
// one byte of the document, so a document below kMaxDocumentBytes never has
// more names than that.
constexpr std::uint32_t kMaxNameIndex = 0x7FFFFFFF;

// Expat takes an int length per call and copies each call's bytes into its
// own buffer, so the chunk bounds that buffer. It also scans a token that spans
// calls again from its start on every call (expat before 2.6 has no reparse
// deferral), so while one token stays open the next chunk is made as large as
// what expat already holds of it: the chunks double and a huge comment or
// start tag costs a few rescans, not one per chunk. A chunk of 256 KiB and
// expat's copy of it both stay in the processor's second-level cache while
// expat and the tree builder read them.
constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

// The bytes of the token that is still open after a call: expat keeps them
// from the token's start to the end of its buffer.
std::size_t open_token_bytes(XML_Parser parser) {
  int offset = 0;
  int size = 0;
  if (XML_GetInputContext(parser, &offset, &size) == nullptr || size < offset) return 0;
  return static_cast<std::size_t>(size - offset);
}

// Real documents hold one node per 15 to 30 bytes (indentation gets none) and
// one attribute per 50 or more. Reserving generously up front means the arrays
// almost never move: a move copies them and touches twice their memory.
// Untouched reserved memory costs nothing, and a denser document simply grows
// past the guess.
constexpr std::size_t kBytesPerNodeGuess = 8;
constexpr std::size_t kBytesPerAttributeGuess = 32;

// Told to read UTF-8, expat still switches to UTF-16 when the first two bytes
// are a UTF-16 byte-order mark or hold a NUL byte, and text is taken from the
// source as UTF-8. Read as UTF-8 such a text is never well-formed (0xFE and
// 0xFF never occur in UTF-8, and XML allows no NUL), so it is refused as expat
// refuses any other invalid byte. The column of that byte, or 0 for any other
// text.
std::size_t utf16_signature_column(std::string_view text) {
  if (text.size() < 2) return 0;
  const auto first = static_cast<unsigned char>(text[0]);
  const auto second = static_cast<unsigned char>(text[1]);
  if (first == 0 || (first == 0xFE && second == 0xFF) || (first == 0xFF && second == 0xFE)) {
    return 1;
  }
  return second == 0 ? 2 : 0;
}

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

// Receives expat's markup events and appends nodes to a document under
// construction. The stack holds the open elements and the last child of each,
// so linking a new node is constant time.
//
// Character data is not taken from expat piece by piece (it reports every
// line end and reference on its own): a text node is the span of source
// between two markup events, which expat has already checked when the second
// one arrives. A span that reads as written stays in the source, unless the
// document is to keep its own copy; one with references, CDATA sections or
// carriage returns is always decoded into a copy.
class XmlTreeBuilder {
 public:
  XmlTreeBuilder(XmlDocument& document, std::string_view source, TextStorage storage)
      : document_(document), source_(source), copies_text_(storage == TextStorage::Copied) {
    // A document that copies its text refers to no source at all: its spans
    // all point into its own strings.
    if (!copies_text_) document_.source_ = source;
    document_.nodes_.reserve(source.size() / kBytesPerNodeGuess + 1);
    document_.shapes_.reserve(source.size() / kBytesPerNodeGuess + 1);
    document_.attributes_.reserve(source.size() / kBytesPerAttributeGuess + 1);
    // Decoded names and texts are never longer than their source.
    document_.strings_.reserve(source.size());
  }

  // Each event handler takes the event's span of source: [begin, end).
  void start_element(std::size_t begin, std::size_t end, const XML_Char* name,
                     const XML_Char** attributes) {
    text_before(begin, end);
    XmlDocument::Node node{};
    node.element = {intern(strip_namespace(name)), XmlDocument::kNoAttribute};
    if (*attributes != nullptr) {
      node.element.first_attribute = static_cast<std::uint32_t>(document_.attributes_.size());
      for (const XML_Char** pair = attributes; *pair != nullptr; pair += 2) {
        XmlDocument::Attribute& attribute = document_.attributes_.emplace_back();
        attribute.name = intern(strip_namespace(pair[0])) & kMaxNameIndex;
        attribute.is_last = 0;
        attribute.value = append(pair[1]);
      }
      document_.attributes_.back().is_last = 1;
    }
    open_.push_back({append_node(node, NodeKind::Element), kNoNode});
  }

  void end_element(std::size_t begin, std::size_t end) {
    text_before(begin, end);
    open_.pop_back();
  }

  // Comments and processing instructions matter only as boundaries of an
  // element's leading text, so their content is not kept.
  void marker(std::size_t begin, std::size_t end, NodeKind kind) {
    text_before(begin, end);
    if (open_.empty()) return;
    append_node(XmlDocument::Node{}, kind);
  }

 private:
  struct OpenElement {
    NodeId element;
    NodeId last_child;
  };

  NodeId append_node(const XmlDocument::Node& node, NodeKind kind) {
    const auto id = static_cast<NodeId>(document_.nodes_.size());
    document_.nodes_.push_back(node);
    document_.shapes_.push_back(static_cast<std::uint8_t>(kind));
    if (!open_.empty()) {
      OpenElement& parent = open_.back();
      if (parent.last_child == kNoNode) {
        document_.shapes_[parent.element] |= XmlDocument::kHasChildren;
      } else {
        document_.nodes_[parent.last_child].next_sibling = id;
      }
      parent.last_child = id;
    }
    return id;
  }

  // Adds the text between the last event and the one at [begin, end) to the
  // open element, then moves past this event. Text that is only white space
  // (the indentation between elements, most of a document's text) is left
  // out: every reader of text trims it, so it could only ever read as empty.
  void text_before(std::size_t begin, std::size_t end) {
    if (!open_.empty() && begin > text_begin_) {
      const std::string_view raw = source_.substr(text_begin_, begin - text_begin_);
      XmlDocument::Node node{};
      switch (raw_text_kind(source_, text_begin_, begin)) {
        case RawTextKind::Blank:
          break;
        case RawTextKind::Verbatim:
          node.text = copies_text_ ? append(raw)
                                   : XmlDocument::Span{static_cast<std::uint32_t>(text_begin_),
                                                       static_cast<std::uint32_t>(raw.size())};
          append_node(node, NodeKind::Text);
          break;
        case RawTextKind::Encoded: {
          const std::size_t offset = document_.source_.size() + document_.strings_.size();
          append_decoded_text(raw, document_.strings_);
          const std::size_t length = document_.source_.size() + document_.strings_.size() - offset;
          if (length == 0) break;  // an empty CDATA section reads as nothing
          node.text = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)};
          append_node(node, NodeKind::Text);
          break;
        }
      }
    }
    text_begin_ = end;
  }

  XmlDocument::Span append(std::string_view data) {
    XmlDocument::Span span{
        static_cast<std::uint32_t>(document_.source_.size() + document_.strings_.size()),
        static_cast<std::uint32_t>(data.size())};
    document_.strings_.append(data);
    return span;
  }

  // Element and attribute names repeat endlessly; each is stored once, and
  // nodes and attributes hold its index. One element may carry a million
  // distinct attribute names.
  std::uint32_t intern(std::string_view name) {
    const auto next = static_cast<std::uint32_t>(document_.names_.size());
    const std::uint32_t index = names_.find_or_add(name, next, [this](std::uint32_t known) {
      return document_.view(document_.names_[known]);
    });
    if (index == next) document_.names_.push_back(append(name));
    return index;
  }

  XmlDocument& document_;
  std::string_view source_;  // the text being read, whether or not the document keeps it
  bool copies_text_;
  std::vector<OpenElement> open_;
  KeyIndex names_;              // finds a name's index in document_.names_
  std::size_t text_begin_ = 0;  // where the source's next text would start
};

namespace {

struct ParseContext {
  XML_Parser parser;
  XmlTreeBuilder* builder;
  bool doctype_refused = false;
  XML_Size doctype_line = 0;
  XML_Size doctype_column = 0;
};

ParseContext& context_of(void* user_data) {
  return *static_cast<ParseContext*>(user_data);
}

// The source span of the event expat is reporting.
struct EventSpan {
  std::size_t begin;
  std::size_t end;
};

EventSpan current_event(XML_Parser parser) {
  const auto begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser));
  return {begin, begin + static_cast<std::size_t>(XML_GetCurrentByteCount(parser))};
}

void on_start_element(void* user_data, const XML_Char* name, const XML_Char** attributes) {
  ParseContext& context = context_of(user_data);
  const EventSpan event = current_event(context.parser);
  context.builder->start_element(event.begin, event.end, name, attributes);
}

// For an empty element's end expat reports an empty span at the end of its tag.
void on_end_element(void* user_data, const XML_Char*) {
  ParseContext& context = context_of(user_data);
  const EventSpan event = current_event(context.parser);
  context.builder->end_element(event.begin, event.end);
}

void on_comment(void* user_data, const XML_Char*) {
  ParseContext& context = context_of(user_data);
  const EventSpan event = current_event(context.parser);
  context.builder->marker(event.begin, event.end, NodeKind::Comment);
}

void on_processing_instruction(void* user_data, const XML_Char*, const XML_Char*) {
  ParseContext& context = context_of(user_data);
  const EventSpan event = current_event(context.parser);
  context.builder->marker(event.begin, event.end, NodeKind::ProcessingInstruction);
}

// Refusing the declaration the moment it opens means no entity is ever
// declared, so nothing can expand.
void on_doctype(void* user_data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  ParseContext& context = context_of(user_data);
  context.doctype_refused = true;
  context.doctype_line = XML_GetCurrentLineNumber(context.parser);
  context.doctype_column = XML_GetCurrentColumnNumber(context.parser);
  XML_StopParser(context.parser, XML_FALSE);
}

std::string describe_error(const ParseContext& context) {
  if (context.doctype_refused) {
    return fmt::format("document type declaration is not allowed at line {}, column {}",
                       context.doctype_line, context.doctype_column + 1);
  }
  return fmt::format("{} at line {}, column {}", XML_ErrorString(XML_GetErrorCode(context.parser)),
                     XML_GetCurrentLineNumber(context.parser),
                     XML_GetCurrentColumnNumber(context.parser) + 1);
}

}  // namespace

std::expected<XmlDocument, std::string> read_xml(std::string_view text, TextStorage storage) {
  if (text.size() > kMaxDocumentBytes) {
    return std::unexpected("document is larger than 2 GiB");
  }
  if (const std::size_t column = utf16_signature_column(text); column != 0) {
    return std::unexpected(
        fmt::format("not well-formed (invalid token) at line 1, column {}", column));
  }

  // The encoding given here overrides whatever the document declares.
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
      XML_ParserCreateNS("UTF-8", kNamespaceSeparator));
  if (!parser) return std::unexpected("out of memory");

  XmlDocument document;
  XmlTreeBuilder builder(document, text, storage);
  ParseContext context{parser.get(), &builder};
  XML_SetUserData(parser.get(), &context);
  XML_SetElementHandler(parser.get(), on_start_element, on_end_element);
  XML_SetCommentHandler(parser.get(), on_comment);
  XML_SetProcessingInstructionHandler(parser.get(), on_processing_instruction);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);

  std::size_t chunk_bytes = kChunkBytes;
  do {
    const std::size_t chunk = std::min(text.size(), chunk_bytes);
    const bool last = chunk == text.size();
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(chunk),
                  last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      return std::unexpected(describe_error(context));
    }
    text.remove_prefix(chunk);
    chunk_bytes = std::max(kChunkBytes, open_token_bytes(parser.get()));
  } while (!text.empty());

  return document;
}

}  // namespace onsetra::xml
