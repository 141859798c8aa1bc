/*
 * Writes a WorkPackage as XML by sending one layout to two sinks: the first only counts the bytes,
 * the second writes them into a buffer of that size. write_package sets the order of the fields,
 * and DocumentLayout supplies the indentation and line ends.
 */
#include "package_serializer.h"

#include <vector>

#include "plain_text.h"
#include "xml_writing.h"

namespace onsetra {

namespace {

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
    write_element(sink_, indent, tag, value);
  }

  // An empty list still gets its start and end tags, on separate lines, because the reader expects
  // every field to be present.
  void list(std::string_view tag, std::string_view item_tag,
            const std::vector<std::string>& items) {
    write_start_tag(sink_, "  ", tag);
    sink_.text("\n");
    for (const std::string& item : items) value("    ", item_tag, item);
    sink_.text("  ");
    write_end_tag(sink_, tag);
  }

 private:
  Sink& sink_;
};

// The field order must match kPackageFields in package_reading.cpp, which refuses any other. The
// output may depend on nothing but the package, since both passes have to yield the same bytes.
template <class Sink>
void write_package(Sink& sink, const WorkPackage& package) {
  DocumentLayout<Sink> layout(sink);
  sink.text(kXmlDeclaration);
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
  // Only these two fields are checked; other blank values are written as they are.
  if (is_blank(package.objective)) return std::unexpected("Package objective cannot be empty.");
  if (is_blank(package.current_state)) {
    return std::unexpected("Package current_state cannot be empty.");
  }

  XmlSizeCounter counter;
  write_package(counter, package);
  XmlTextWriter writer(counter.size());
  write_package(writer, package);
  return writer.take();
}

}  // namespace onsetra
