#include "package_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>

#include "first_match_index.h"
#include "package_texts.h"
#include "reading.h"

namespace onsetra {
namespace {

using xml::Element;

// Resolves every listed id to the first element named `element_name` whose
// `id` equals it, in one document-order scan, so a long list never costs one
// walk per entry.
FirstMatchIndex first_elements_with_ids(const xml::XmlDocument& document,
                                        std::string_view element_name,
                                        const std::vector<std::string>& ids) {
  FirstMatchIndex index(document, ids);
  if (ids.empty()) return index;
  document.for_each_element_named(element_name, [&](Element element) {
    if (const auto id = element.attribute("id")) index.offer(*id, element);
    return true;
  });
  return index;
}

// trim_text(element_text(...)) of the first child `name`, empty when missing.
std::string_view filled_child_text(Element element, std::string_view name) {
  return child_text(element, name).value_or("");
}

// Appends each piece to `out`, growing it once; cheaper than formatting a
// line at a time when a package lists a hundred thousand of them.
void append_all(std::string& out, std::initializer_list<std::string_view> pieces) {
  std::size_t size = out.size();
  for (std::string_view piece : pieces) size += piece.size();
  if (size > out.capacity()) out.reserve(std::max(size, out.capacity() * 2));
  for (std::string_view piece : pieces) out.append(piece);
}

// One line per listed capability or connection; a listed constraint is
// resolved but gets no line.
std::expected<std::vector<std::string>, std::string> evidence_lines(
    const xml::XmlDocument& document, const std::vector<std::string>& evidence_ids) {
  const FirstMatchIndex facts = first_elements_with_ids(document, "fact", evidence_ids);
  std::vector<std::string> lines;
  lines.reserve(evidence_ids.size());
  for (std::size_t position = 0; position < evidence_ids.size(); ++position) {
    const std::string& id = evidence_ids[position];
    const auto unresolved = [&] {
      return std::unexpected(
          fmt::format("PackageBuilder could not resolve evidence fact '{}'.", id));
    };
    const Element fact = facts.first_match_at(position);
    const auto type = fact.attribute("type");
    if (!type) return unresolved();
    const std::string_view subject = filled_child_text(fact, "subject");
    const std::string_view state = filled_child_text(fact, "state");
    const std::string_view location = filled_child_text(fact, "location");
    if (subject.empty() || state.empty() || location.empty()) return unresolved();

    if (*type == "capability" || *type == "connection") {
      std::string& line = lines.emplace_back();
      append_all(line, {id, ": ", subject, " | state=", state, " | location=", location});
    } else if (*type != "constraint") {
      return std::unexpected(
          fmt::format("PackageBuilder received unsupported fact type '{}'.", *type));
    }
  }
  return lines;
}

// Checks that every listed unknown resolves and, when `out` is given, appends
// one line per unknown to it, joined by line ends. The lines may run to
// megabytes, so they are written once, straight into the text that holds them.
std::expected<void, std::string> append_unknown_lines(const xml::XmlDocument& document,
                                                      const std::vector<std::string>& unknown_ids,
                                                      std::string* out) {
  const FirstMatchIndex unknowns = first_elements_with_ids(document, "unknown", unknown_ids);
  for (std::size_t position = 0; position < unknown_ids.size(); ++position) {
    const std::string& id = unknown_ids[position];
    const Element unknown = unknowns.first_match_at(position);
    const std::string_view subject = filled_child_text(unknown, "subject");
    const std::string_view detail = filled_child_text(unknown, "detail");
    if (subject.empty() || detail.empty()) {
      return std::unexpected(fmt::format("PackageBuilder could not resolve unknown '{}'.", id));
    }
    if (out == nullptr) continue;
    if (position != 0) out->push_back('\n');
    append_all(*out, {id, ": ", subject, " | ", detail});
  }
  return {};
}

struct ClassifiedTexts {
  std::string allowed_scope;
  std::string work_unit;
  std::string_view verification;
};

// The three texts the classification chooses. The Uncertain work unit is
// left open after "Known unknowns:" for its list, which the caller appends.
ClassifiedTexts texts_for(EvidenceClassification classification, std::string_view requested_change,
                          std::string_view target_ref) {
  switch (classification) {
    case EvidenceClassification::Established:
      return {fmt::format("Perform only the explicitly authorized requested change: {}",
                          requested_change),
              fmt::format("Execute only the requested change: {}. Do not rebuild functionality "
                          "established as existing.",
                          requested_change),
              "Verify the requested change without altering established existing functionality."};
    case EvidenceClassification::RestoreConnection:
      return {fmt::format("Restore only the connection identified by target fact {}.", target_ref),
              fmt::format("Restore the connection required by: {} Reuse existing capabilities and "
                          "components; do not rebuild them.",
                          requested_change),
              "Verify that the connection is restored and that existing capability remains "
              "preserved."};
    case EvidenceClassification::NewIncrement:
      return {
          fmt::format("Implement only the capability identified by target fact {}.", target_ref),
          fmt::format("Create the minimum new increment required by: {}", requested_change),
          "Verify that the requested increment is present and functional without adjacent "
          "changes."};
    case EvidenceClassification::Uncertain:
      break;
  }
  return {
      fmt::format("Inspect only what is necessary to resolve the state of target fact {}.",
                  target_ref),
      fmt::format("Resolve the uncertainty required by: {}\nKnown unknowns:\n", requested_change),
      "Resolve the target uncertainty through verifiable evidence before implementation."};
}

}  // namespace

std::expected<WorkPackage, std::string> build_package(const xml::XmlDocument& document,
                                                      EvidenceClassification classification,
                                                      const ReducedScope& scope) {
  const Element root = document.root();
  const Element target = root.child("target");
  if (!target) return std::unexpected("PackageBuilder could not find target.");
  const std::string_view user_intent = filled_child_text(target, "user_intent");
  if (user_intent.empty()) return std::unexpected("PackageBuilder could not read user_intent.");
  const std::string_view requested_change = filled_child_text(root, "requested_change");
  if (requested_change.empty()) {
    return std::unexpected("PackageBuilder could not read requested_change.");
  }
  const std::string_view current_state = filled_child_text(root, "current_state");
  if (current_state.empty()) return std::unexpected("PackageBuilder could not read current_state.");

  auto assets = evidence_lines(document, scope.evidence_ids);
  if (!assets) return std::unexpected(std::move(assets.error()));
  ClassifiedTexts texts = texts_for(classification, requested_change, scope.target_ref);
  const bool lists_unknowns = classification == EvidenceClassification::Uncertain;
  auto resolved = append_unknown_lines(document, scope.unknown_ids,
                                       lists_unknowns ? &texts.work_unit : nullptr);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  if (lists_unknowns) {
    if (scope.unknown_ids.empty()) texts.work_unit.append(package_texts::kNoKnownUnknowns);
    texts.work_unit.append("\nDo not implement changes while the target state remains unknown.");
  }

  return WorkPackage{
      .objective = fmt::format("{}\nRequested change: {}", user_intent, requested_change),
      .current_state = std::string(current_state),
      .relevant_assets = std::move(*assets),
      .constraints = scope.constraints,
      .allowed_scope = std::move(texts.allowed_scope),
      .forbidden_scope = std::string(package_texts::kForbiddenScope),
      .work_unit = std::move(texts.work_unit),
      .acceptance = fmt::format("{}\n{}", texts.verification, package_texts::kPendingVerification),
      .stop_conditions = std::string(package_texts::kStopConditions),
      .completion_report = std::string(package_texts::kCompletionReport),
  };
}

std::expected<WorkPackage, std::string> build_package(std::string_view input_text,
                                                      EvidenceClassification classification,
                                                      const ReducedScope& scope) {
  const auto document = xml::read_xml(input_text);
  if (!document) return std::unexpected("PackageBuilder received malformed XML.");
  return build_package(*document, classification, scope);
}

}  // namespace onsetra
