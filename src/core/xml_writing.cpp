#include "xml_writing.h"

#include <array>

#include "byte_blocks.h"

namespace onsetra {
namespace {

struct Escape {
  char byte;
  std::string_view entity;
};
// Each set of escapes is a head of this table: the markup's five, then the
// carriage return, then what only an attribute's value escapes.
constexpr std::array<Escape, 8> kEscapes = {{
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'"', "&quot;"},
    {'\'', "&apos;"},
    {'\r', "&#13;"},
    {'\t', "&#9;"},
    {'\n', "&#10;"},
}};

// The bytes a block is tested for, as constants in the code; the same as the
// head of the table the set's size takes.
using MarkupBytes = byte_blocks::ByteSet<'&', '<', '>', '"', '\''>;
using ElementTextBytes = byte_blocks::ByteSet<'&', '<', '>', '"', '\'', '\r'>;
using AttributeValueBytes = byte_blocks::ByteSet<'&', '<', '>', '"', '\'', '\r', '\t', '\n'>;

template <class Bytes>
struct EscapeSet {
  static_assert(Bytes::kSize <= kEscapes.size() && [] {
    for (std::size_t i = 0; i < Bytes::kSize; ++i) {
      if (!Bytes::contains(kEscapes[i].byte)) return false;
    }
    return true;
  }());

  // The entity for each byte that must be escaped, by byte value; empty for
  // the rest.
  static constexpr std::array<std::string_view, 256> kEntities = [] {
    std::array<std::string_view, 256> table{};
    for (std::size_t i = 0; i < Bytes::kSize; ++i) {
      table[static_cast<unsigned char>(kEscapes[i].byte)] = kEscapes[i].entity;
    }
    return table;
  }();

  static std::string_view entity_for(char byte) {
    return kEntities[static_cast<unsigned char>(byte)];
  }

  // Calls `visit(at)` for the position of each byte of `text` that must be
  // escaped, in order. Such bytes are rare in a document, so whole blocks
  // without one are passed over at once.
  template <class Visit>
  static void for_each_escaped_byte(std::string_view text, Visit visit) {
    using namespace byte_blocks;
    std::size_t at = 0;
    for (; at + kBlockBytes <= text.size(); at += kBlockBytes) {
      if (!any(Bytes::lanes_in(load_block(text.data() + at)))) continue;
      for (std::size_t i = at; i < at + kBlockBytes; ++i) {
        if (!entity_for(text[i]).empty()) visit(i);
      }
    }
    for (; at < text.size(); ++at) {
      if (!entity_for(text[at]).empty()) visit(at);
    }
  }

  // Appends runs of plain characters whole, so a long value costs one copy.
  static void append_escaped(std::string& out, std::string_view text) {
    std::size_t plain = 0;
    for_each_escaped_byte(text, [&](std::size_t at) {
      out.append(text.substr(plain, at - plain));
      out.append(entity_for(text[at]));
      plain = at + 1;
    });
    out.append(text.substr(plain));
  }

  static std::size_t escaped_size(std::string_view text) {
    std::size_t size = text.size();
    for_each_escaped_byte(text, [&](std::size_t at) { size += entity_for(text[at]).size() - 1; });
    return size;
  }
};

// Calls `run` with the escape set `escapes` names.
template <class Run>
auto with_escape_set(XmlEscapes escapes, Run run) {
  switch (escapes) {
    case XmlEscapes::ElementText:
      return run(EscapeSet<ElementTextBytes>{});
    case XmlEscapes::AttributeValue:
      return run(EscapeSet<AttributeValueBytes>{});
    case XmlEscapes::Markup:
      break;
  }
  return run(EscapeSet<MarkupBytes>{});
}

}  // namespace

std::string_view xml_entity_for(char byte, XmlEscapes escapes) {
  return with_escape_set(escapes, [&](auto set) { return set.entity_for(byte); });
}

std::size_t escaped_size(std::string_view text, XmlEscapes escapes) {
  return with_escape_set(escapes, [&](auto set) { return set.escaped_size(text); });
}

void append_escaped(std::string& out, std::string_view text, XmlEscapes escapes) {
  with_escape_set(escapes, [&](auto set) { set.append_escaped(out, text); });
}

std::string escape_xml_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(escaped_size(text, XmlEscapes::Markup));
  append_escaped(escaped, text, XmlEscapes::Markup);
  return escaped;
}

}  // namespace onsetra
