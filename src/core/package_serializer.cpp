#include "package_serializer.h"

#include <array>

#include "plain_text.h"

namespace onsetra {

namespace {

// The entity for each byte that must be escaped, by byte value; empty for the
// rest.
constexpr std::array<std::string_view, 256> kEntities = [] {
  std::array<std::string_view, 256> table{};
  table['&'] = "&amp;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  table['"'] = "&quot;";
  table['\''] = "&apos;";
  return table;
}();

// Appends runs of plain characters whole, so a long value costs one copy; the
// scan for the next special byte is a table look-up per byte.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view entity = kEntities[static_cast<unsigned char>(text[i])];
    if (entity.empty()) continue;
    out.append(text.substr(plain, i - plain));
    out.append(entity);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

}  // namespace

std::string escape_xml_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  append_escaped(escaped, text);
  return escaped;
}

namespace {

// The text of every field and item plus the markup around them: what the
// document takes when nothing needs escaping, so it is built without copies.
std::size_t unescaped_size(const WorkPackage& package) {
  constexpr std::size_t kMarkupBytes = 512;
  constexpr std::size_t kItemMarkupBytes = 32;
  std::size_t size = kMarkupBytes + package.objective.size() + package.current_state.size() +
                     package.allowed_scope.size() + package.forbidden_scope.size() +
                     package.work_unit.size() + package.acceptance.size() +
                     package.stop_conditions.size() + package.completion_report.size();
  for (const auto* list : {&package.relevant_assets, &package.constraints}) {
    for (const std::string& item : *list) size += item.size() + kItemMarkupBytes;
  }
  return size;
}

class DocumentWriter {
 public:
  explicit DocumentWriter(std::size_t expected_size) { out_.reserve(expected_size); }

  void line(std::string_view indent, std::string_view content) {
    out_ += indent;
    out_ += content;
    out_ += '\n';
  }

  void value(std::string_view indent, std::string_view tag, std::string_view value) {
    out_ += indent;
    out_ += '<';
    out_ += tag;
    out_ += '>';
    append_escaped(out_, value);
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
  }

  void list(std::string_view tag, std::string_view item_tag,
            const std::vector<std::string>& items) {
    out_ += "  <";
    out_ += tag;
    out_ += ">\n";
    for (const std::string& item : items) value("    ", item_tag, item);
    out_ += "  </";
    out_ += tag;
    out_ += ">\n";
  }

  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace

std::expected<std::string, std::string> serialize_package(const WorkPackage& package) {
  if (is_blank(package.objective)) return std::unexpected("Package objective cannot be empty.");
  if (is_blank(package.current_state)) {
    return std::unexpected("Package current_state cannot be empty.");
  }

  DocumentWriter writer(unescaped_size(package));
  writer.line("", R"(<?xml version="1.0" encoding="UTF-8"?>)");
  writer.line("", R"(<onsetra_package version="1.0">)");
  writer.value("  ", "objective", package.objective);
  writer.value("  ", "current_state", package.current_state);
  writer.list("relevant_assets", "asset", package.relevant_assets);
  writer.list("constraints", "constraint", package.constraints);
  writer.value("  ", "allowed_scope", package.allowed_scope);
  writer.value("  ", "forbidden_scope", package.forbidden_scope);
  writer.value("  ", "work_unit", package.work_unit);
  writer.value("  ", "acceptance", package.acceptance);
  writer.value("  ", "stop_conditions", package.stop_conditions);
  writer.value("  ", "completion_report", package.completion_report);
  writer.line("", "</onsetra_package>");
  return writer.take();
}

}  // namespace onsetra
