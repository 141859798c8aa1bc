#include "package_serializer.h"

#include <array>
#include <vector>

#include "byte_blocks.h"
#include "plain_text.h"

namespace onsetra {

namespace {

struct Escape {
  char byte;
  std::string_view entity;
};
constexpr std::array<Escape, 5> kEscapes = {{
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'"', "&quot;"},
    {'\'', "&apos;"},
}};

// The bytes a block is tested for, as constants in the code; the same five as
// the table's.
using EscapedBytes = byte_blocks::ByteSet<'&', '<', '>', '"', '\''>;
static_assert(EscapedBytes::kSize == kEscapes.size() && [] {
  for (const Escape& escape : kEscapes) {
    if (!EscapedBytes::contains(escape.byte)) return false;
  }
  return true;
}());

// The entity for each byte that must be escaped, by byte value; empty for the
// rest.
constexpr std::array<std::string_view, 256> kEntities = [] {
  std::array<std::string_view, 256> table{};
  for (const Escape& escape : kEscapes)
    table[static_cast<unsigned char>(escape.byte)] = escape.entity;
  return table;
}();

std::string_view entity_for(char byte) {
  return kEntities[static_cast<unsigned char>(byte)];
}

// Calls `visit(at)` for the position of each byte of `text` that must be
// escaped, in order. Such bytes are rare in a package, so whole blocks without
// one are passed over at once.
template <class Visit>
void for_each_escaped_byte(std::string_view text, Visit visit) {
  using namespace byte_blocks;
  std::size_t at = 0;
  for (; at + kBlockBytes <= text.size(); at += kBlockBytes) {
    if (!any(EscapedBytes::lanes_in(load_block(text.data() + at)))) continue;
    for (std::size_t i = at; i < at + kBlockBytes; ++i) {
      if (!entity_for(text[i]).empty()) visit(i);
    }
  }
  for (; at < text.size(); ++at) {
    if (!entity_for(text[at]).empty()) visit(at);
  }
}

// Appends runs of plain characters whole, so a long value costs one copy.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for_each_escaped_byte(text, [&](std::size_t at) {
    out.append(text.substr(plain, at - plain));
    out.append(entity_for(text[at]));
    plain = at + 1;
  });
  out.append(text.substr(plain));
}

std::size_t escaped_size(std::string_view text) {
  std::size_t size = text.size();
  for_each_escaped_byte(text, [&](std::size_t at) { size += entity_for(text[at]).size() - 1; });
  return size;
}

}  // namespace

std::string escape_xml_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(escaped_size(text));
  append_escaped(escaped, text);
  return escaped;
}

namespace {

// What the document takes, byte for byte, without writing it.
class SizeCounter {
 public:
  void text(std::string_view text) { size_ += text.size(); }
  void escaped(std::string_view text) { size_ += escaped_size(text); }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// The document itself, in storage of exactly its size: a package may run to
// megabytes, and growing it would copy all that came before.
class TextWriter {
 public:
  explicit TextWriter(std::size_t size) { out_.reserve(size); }
  void text(std::string_view text) { out_.append(text); }
  void escaped(std::string_view text) { append_escaped(out_, text); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// The one layout, run once to measure the document and once to write it.
template <class Sink>
class DocumentLayout {
 public:
  explicit DocumentLayout(Sink& sink) : sink_(sink) {}

  void line(std::string_view content) {
    sink_.text(content);
    sink_.text("\n");
  }

  void value(std::string_view indent, std::string_view tag, std::string_view value) {
    sink_.text(indent);
    sink_.text("<");
    sink_.text(tag);
    sink_.text(">");
    sink_.escaped(value);
    sink_.text("</");
    sink_.text(tag);
    sink_.text(">\n");
  }

  void list(std::string_view tag, std::string_view item_tag,
            const std::vector<std::string>& items) {
    sink_.text("  <");
    sink_.text(tag);
    sink_.text(">\n");
    for (const std::string& item : items) value("    ", item_tag, item);
    sink_.text("  </");
    sink_.text(tag);
    sink_.text(">\n");
  }

 private:
  Sink& sink_;
};

template <class Sink>
void write_package(Sink& sink, const WorkPackage& package) {
  DocumentLayout<Sink> layout(sink);
  layout.line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
  layout.line(R"(<onsetra_package version="1.0">)");
  layout.value("  ", "objective", package.objective);
  layout.value("  ", "current_state", package.current_state);
  layout.list("relevant_assets", "asset", package.relevant_assets);
  layout.list("constraints", "constraint", package.constraints);
  layout.value("  ", "allowed_scope", package.allowed_scope);
  layout.value("  ", "forbidden_scope", package.forbidden_scope);
  layout.value("  ", "work_unit", package.work_unit);
  layout.value("  ", "acceptance", package.acceptance);
  layout.value("  ", "stop_conditions", package.stop_conditions);
  layout.value("  ", "completion_report", package.completion_report);
  layout.line("</onsetra_package>");
}

}  // namespace

std::expected<std::string, std::string> serialize_package(const WorkPackage& package) {
  if (is_blank(package.objective)) return std::unexpected("Package objective cannot be empty.");
  if (is_blank(package.current_state)) {
    return std::unexpected("Package current_state cannot be empty.");
  }

  SizeCounter counter;
  write_package(counter, package);
  TextWriter writer(counter.size());
  write_package(writer, package);
  return writer.take();
}

}  // namespace onsetra
