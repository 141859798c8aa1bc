#include "mcp/input_object.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/input_layout.h"
#include "core/input_values.h"
#include "core/xml_writing.h"
#include "fs/utf8.h"

namespace onsetra::mcp {
namespace {

using Fault = std::unexpected<std::string>;

// Longer names are shown cut, and get no suggestion.
constexpr std::size_t kLongestNameShown = 64;

// How many single-character edits turn `one` into `other`; both short.
std::size_t edit_distance(std::string_view one, std::string_view other) {
  std::vector<std::size_t> row(other.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= one.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= other.size(); ++j) {
      const std::size_t above = row[j];
      row[j] =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (one[i - 1] == other[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row.back();
}

// The known name `name` most likely stands for: one that holds it or is held
// in it (known_constraints, constraint), or one a few edits away; else empty.
std::string_view nearest_name(std::string_view name, std::span<const std::string_view> known) {
  if (name.size() > kLongestNameShown) return {};
  constexpr std::size_t kShortestHeld = 3;
  std::string_view nearest;
  std::size_t nearest_distance = 0;
  for (const std::string_view candidate : known) {
    const bool holds =
        name.size() >= kShortestHeld && (name.find(candidate) != std::string_view::npos ||
                                         candidate.find(name) != std::string_view::npos);
    const std::size_t distance = edit_distance(name, candidate);
    const bool close = holds || distance <= std::max<std::size_t>(1, candidate.size() / 3);
    if (close && (nearest.empty() || distance < nearest_distance)) {
      nearest = candidate;
      nearest_distance = distance;
    }
  }
  return nearest;
}

std::string describe_unknown_member(std::string_view name, std::span<const std::string_view> known,
                                    const std::string& field) {
  std::string shown(name.substr(0, kLongestNameShown));
  if (name.size() > kLongestNameShown) shown += "...";
  std::string message = field + "." + shown + " is not a field of " + field;
  if (const std::string_view nearest = nearest_name(name, known); !nearest.empty()) {
    return message + "; did you mean " + field + "." + std::string(nearest) + "?";
  }
  message += "; its fields are ";
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (i != 0) message += ", ";
    message += known[i];
  }
  return message + ".";
}

// Writes the members of the input object into the document in the schema's
// order, checking each one's JSON type on the way, into a sink that measures
// the document or one that writes it. The first fault is kept, as a stream
// keeps its failure, and the document is then not used.
template <class Sink>
class DocumentWriter {
 public:
  DocumentWriter(Sink& sink, std::size_t limit) : sink_(sink), limit_(limit) {}

  const std::string& fault() const { return fault_; }
  bool failed() const { return !fault_.empty(); }

  void raw(std::string_view text) { sink_.text(text); }

  void fail(std::string message) {
    if (fault_.empty()) fault_ = std::move(message);
  }

  // `text` escaped so that it reads back as it is; a character XML cannot
  // carry is a fault of `field`.
  void escaped(std::string_view text, XmlEscapes escapes, const std::string& field) {
    for (std::size_t i = 0; i < text.size();) {
      if (!within_limit()) return;
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x80) {
        const std::size_t length = utf8_sequence_length(text.substr(i));
        if (length == 0) return fail(field + " is not UTF-8 text.");
        const std::string_view sequence = text.substr(i, length);
        if (sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF") {
          return fail(field + " holds U+FFFE or U+FFFF, which XML cannot carry.");
        }
        sink_.text(sequence);
        i += length;
        continue;
      }
      if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
        return fail(field + " holds a control character, which XML cannot carry.");
      }
      const std::string_view entity = xml_entity_for(text[i], escapes);
      sink_.text(entity.empty() ? text.substr(i, 1) : entity);
      ++i;
    }
  }

  // Whether the document is still within its limit; a fault once it is not.
  bool within_limit() {
    if (sink_.size() <= limit_) return true;
    fail(too_large_refusal(limit_));
    return false;
  }

  // A fault naming the first member of `object`, at `field`, that `known`
  // does not list.
  void refuse_unknown_members(const Json& object, std::span<const std::string_view> known,
                              const std::string& field) {
    for (const auto& [key, value] : object.items()) {
      if (std::ranges::find(known, key) == known.end()) {
        return fail(describe_unknown_member(key, known, field));
      }
    }
  }

  // The string member `key` of `object`; absent and null are empty.
  std::string_view string_member(const Json& object, std::string_view key,
                                 const std::string& field) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return {};
    if (!found->is_string()) {
      fail(field + " must be a string.");
      return {};
    }
    return found->get_ref<const std::string&>();
  }

  // `*value` itself when it is an object; absent (a null pointer) and null
  // are empty.
  const Json& object(const Json* value, const std::string& field) {
    static const Json empty_object = Json::object();
    if (value == nullptr || value->is_null()) return empty_object;
    if (value->is_object()) return *value;
    fail(field + " must be an object.");
    return empty_object;
  }

  // The array member `key` of `input`; absent and null are empty.
  const Json& array_member(const Json& input, std::string_view key) {
    static const Json empty_array = Json::array();
    const auto found = input.find(key);
    if (found == input.end() || found->is_null()) return empty_array;
    if (found->is_array()) return *found;
    fail("input." + std::string(key) + " must be an array.");
    return empty_array;
  }

  void open(std::string_view indent, std::string_view name) {
    write_start_tag(sink_, indent, name);
  }
  void close(std::string_view name) { write_end_tag(sink_, name); }

  // `<name>text</name>` on a line of its own, at `indent`.
  void element(std::string_view indent, std::string_view name, const Json& object,
               std::string_view key, const std::string& field) {
    open(indent, name);
    escaped(string_member(object, key, field), XmlEscapes::ElementText, field);
    close(name);
  }

  // ` name="value"`.
  void attribute(std::string_view name, const Json& object, std::string_view key,
                 const std::string& field) {
    sink_.text(" ");
    sink_.text(name);
    sink_.text("=\"");
    escaped(string_member(object, key, field), XmlEscapes::AttributeValue, field);
    sink_.text("\"");
  }

 private:
  Sink& sink_;
  std::size_t limit_;
  std::string fault_;
};

// How a listed item is written: its element with the attributes, then a line
// for each child element. The object's members have the names of the
// attributes and children they fill.
struct ItemLayout {
  input_layout::ListedItem document;         // known_evidence, fact, ...
  std::string_view list;                     // facts: the item is input.facts[i]
  std::span<const std::string_view> fields;  // the attributes and children
};
constexpr std::array<std::string_view, 7> kInputFields = {
    "executor", "user_intent", "current_state", "requested_change",
    "facts",    "constraints", "unknowns"};
constexpr std::array<std::string_view, 2> kChangeFields = {"target_ref", "text"};
constexpr std::array<std::string_view, 5> kFactFields = {"id", "type", "subject", "state",
                                                         "location"};
constexpr std::array<std::string_view, 3> kUnknownFields = {"id", "subject", "detail"};
constexpr ItemLayout kFactLayout{input_layout::kFact, "facts", kFactFields};
constexpr ItemLayout kUnknownLayout{input_layout::kUnknown, "unknowns", kUnknownFields};

template <class Sink>
void write_item(DocumentWriter<Sink>& writer, const ItemLayout& layout, const Json& item,
                std::size_t index) {
  const std::string field = "input." + std::string(layout.list) + "[" + std::to_string(index) + "]";
  const Json& object = writer.object(&item, field);
  writer.refuse_unknown_members(object, layout.fields, field);
  const auto member_field = [&](std::string_view name) { return field + "." + std::string(name); };
  writer.raw("    <");
  writer.raw(layout.document.element);
  for (std::string_view name : layout.document.attributes) {
    writer.attribute(name, object, name, member_field(name));
  }
  writer.raw(">\n");
  for (std::string_view name : layout.document.children) {
    writer.element("      ", name, object, name, member_field(name));
  }
  writer.raw("    ");
  writer.close(layout.document.element);
}

// The input's list for `layout` as its block; an empty list is one empty
// element.
template <class Sink>
void write_items(DocumentWriter<Sink>& writer, const ItemLayout& layout, const Json& input) {
  const Json& items = writer.array_member(input, layout.list);
  writer.raw("  <");
  writer.raw(layout.document.block);
  if (items.empty()) {
    writer.raw("/>\n");
    return;
  }
  writer.raw(">\n");
  for (std::size_t i = 0; i < items.size() && !writer.failed(); ++i) {
    write_item(writer, layout, items[i], i);
  }
  writer.raw("  ");
  writer.close(layout.document.block);
}

// One constraint a line.
template <class Sink>
void write_constraints(DocumentWriter<Sink>& writer, const Json& constraints) {
  using input_layout::kKnownConstraints;
  if (constraints.empty()) {
    writer.raw("  <");
    writer.raw(kKnownConstraints);
    writer.raw("/>\n");
    return;
  }
  writer.open("  ", kKnownConstraints);
  for (std::size_t i = 0; i < constraints.size() && !writer.failed(); ++i) {
    const std::string field = "input.constraints[" + std::to_string(i) + "]";
    if (i != 0) writer.raw("\n");
    if (!constraints[i].is_string()) {
      writer.fail(field + " must be a string.");
      continue;
    }
    writer.escaped(constraints[i].get_ref<const std::string&>(), XmlEscapes::ElementText, field);
  }
  writer.close(kKnownConstraints);
}

// The document, in the one layout: measured first, then written.
template <class Sink>
void write_document(DocumentWriter<Sink>& writer, const Json& input) {
  using namespace input_layout;
  writer.refuse_unknown_members(input, kInputFields, "input");
  writer.raw(kXmlDeclaration);
  writer.raw("<");
  writer.raw(kRoot);
  writer.raw(" ");
  writer.raw(kVersionAttribute);
  writer.raw("=\"");
  writer.raw(kVersion);
  writer.raw("\">\n");
  writer.open("  ", kTarget);
  writer.raw("\n");
  writer.element("    ", kExecutor, input, "executor", "input.executor");
  writer.element("    ", kUserIntent, input, "user_intent", "input.user_intent");
  writer.raw("  ");
  writer.close(kTarget);
  writer.element("  ", kCurrentState, input, "current_state", "input.current_state");
  const auto found_change = input.find("requested_change");
  const Json& change = writer.object(found_change == input.end() ? nullptr : &*found_change,
                                     "input.requested_change");
  writer.refuse_unknown_members(change, kChangeFields, "input.requested_change");
  writer.raw("  <");
  writer.raw(kRequestedChange);
  writer.attribute(kTargetRef, change, "target_ref", "input.requested_change.target_ref");
  writer.raw(">");
  writer.escaped(writer.string_member(change, "text", "input.requested_change.text"),
                 XmlEscapes::ElementText, "input.requested_change.text");
  writer.close(kRequestedChange);
  write_items(writer, kFactLayout, input);
  write_constraints(writer, writer.array_member(input, "constraints"));
  write_items(writer, kUnknownLayout, input);
  writer.raw("</");
  writer.raw(kRoot);
  writer.raw(">\n");
  writer.within_limit();
}

Json string_schema(std::string_view description) {
  return {{"type", "string"}, {"description", description}};
}

template <std::size_t N>
Json enum_schema(const std::array<std::string_view, N>& values, std::string_view description) {
  return {{"type", "string"}, {"enum", values}, {"description", description}};
}

// An object of exactly these properties; `description` is left out when empty.
Json object_schema(Json properties, Json required, std::string_view description = {}) {
  Json schema = {{"type", "object"},
                 {"properties", std::move(properties)},
                 {"required", std::move(required)},
                 {"additionalProperties", false}};
  if (!description.empty()) schema["description"] = description;
  return schema;
}

}  // namespace

Json input_object_schema() {
  using input_values::kExecutors;
  using input_values::kFactStates;
  using input_values::kFactTypes;
  const Json fact = object_schema(
      {{"id", string_schema("E and digits, unique: E1, E2, ...")},
       {"type", enum_schema(kFactTypes,
                            "capability (the system does it), connection (a link between parts) "
                            "or constraint (a rule).")},
       {"subject", string_schema("What it is, in a few words.")},
       {"state", enum_schema(kFactStates, "As you found it.")},
       {"location", string_schema("A file, folder or component.")}},
      {"id", "type", "subject", "state", "location"});
  const Json unknown =
      object_schema({{"id", string_schema("U and digits, unique: U1, U2, ...")},
                     {"subject", string_schema("What is unknown.")},
                     {"detail", string_schema("Why it matters or what would settle it.")}},
                    {"id", "subject", "detail"});
  return object_schema(
      {{"executor", enum_schema(kExecutors, "Who carries out the work package.")},
       {"user_intent", string_schema("What the user wants, in their words.")},
       {"current_state", string_schema("How things stand now.")},
       {"requested_change",
        object_schema({{"target_ref",
                        string_schema("Id of the one target fact (a capability or connection).")},
                       {"text", string_schema("The change, in words.")}},
                      {"target_ref", "text"}, "The change and the one fact it is about.")},
       {"facts", {{"type", "array"}, {"items", fact}, {"description", "The evidence."}}},
       {"constraints",
        {{"type", "array"},
         {"items", {{"type", "string"}}},
         {"description", "Rules the work must keep; may be empty."}}},
       {"unknowns",
        {{"type", "array"}, {"items", unknown}, {"description", "Known unknowns; may be empty."}}}},
      {"executor", "user_intent", "current_state", "requested_change", "facts"},
      "The input document as an object.");
}

std::string too_large_refusal(std::size_t limit) {
  return std::string(kReadFailurePrefix) + describe_input_too_large(limit);
}

std::expected<std::string, std::string> write_input_document(const Json& input, std::size_t limit) {
  if (!input.is_object()) return Fault("input must be an object.");
  XmlSizeCounter counter;
  DocumentWriter measuring(counter, limit);
  write_document(measuring, input);
  if (measuring.failed()) return Fault(measuring.fault());
  // Measured within the limit and without a fault, the same input writes the
  // same document.
  XmlTextWriter text(counter.size());
  DocumentWriter writing(text, limit);
  write_document(writing, input);
  return text.take();
}

}  // namespace onsetra::mcp
