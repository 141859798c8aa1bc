// Writing XML the one way every document writer here writes it: the entities
// a value's bytes become, the tags around values, and the two sinks a layout
// is run into, one that measures the document and one that writes it into
// storage of exactly that size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace onsetra {

// The declaration every document written here opens with, on a line of its
// own.
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Which bytes of a value are written as references. Markup: & < > " ' alone,
// as a package writes its values. The other two add what a reader would
// change, so that the value reads back byte for byte: a carriage return
// (read as a line feed) in an element's text, and in an attribute's value
// also a tab and a line feed (read as spaces).
enum class XmlEscapes { Markup, ElementText, AttributeValue };

// What `byte` becomes; empty when it stands as it is.
std::string_view xml_entity_for(char byte, XmlEscapes escapes);

std::size_t escaped_size(std::string_view text, XmlEscapes escapes);

// Appends `text` with its escaped bytes replaced, in one left-to-right pass.
void append_escaped(std::string& out, std::string_view text, XmlEscapes escapes);

// Replaces & < > " ' by their entities in one left-to-right pass.
std::string escape_xml_text(std::string_view text);

// What the document takes, byte for byte, without writing it.
class XmlSizeCounter {
 public:
  void text(std::string_view text) { size_ += text.size(); }
  void escaped(std::string_view text, XmlEscapes escapes = XmlEscapes::Markup) {
    size_ += escaped_size(text, escapes);
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// The document itself, in storage of exactly its size: a document may run to
// megabytes, and growing it would copy all that came before.
class XmlTextWriter {
 public:
  explicit XmlTextWriter(std::size_t size) { out_.reserve(size); }
  void text(std::string_view text) { out_.append(text); }
  void escaped(std::string_view text, XmlEscapes escapes = XmlEscapes::Markup) {
    append_escaped(out_, text, escapes);
  }
  std::size_t size() const { return out_.size(); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// `indent<name>`.
template <class Sink>
void write_start_tag(Sink& sink, std::string_view indent, std::string_view name) {
  sink.text(indent);
  sink.text("<");
  sink.text(name);
  sink.text(">");
}

// `</name>` and the line's end.
template <class Sink>
void write_end_tag(Sink& sink, std::string_view name) {
  sink.text("</");
  sink.text(name);
  sink.text(">\n");
}

// `indent<name>value</name>` on a line of its own, the value escaped.
template <class Sink>
void write_element(Sink& sink, std::string_view indent, std::string_view name,
                   std::string_view value) {
  write_start_tag(sink, indent, name);
  sink.escaped(value);
  write_end_tag(sink, name);
}

}  // namespace onsetra
