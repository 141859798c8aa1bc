#include "package_builder.h"

#include <fmt/format.h>

#include <initializer_list>

#include "first_match_index.h"
#include "package_texts.h"
#include "reading.h"

namespace onsetra {
namespace {

// Resolves every listed id to the first element named `element_name` whose
// `id` equals it, in one document-order scan, so a long list never costs one
// walk per entry.
FirstMatchIndex first_elements_with_ids(const XmlDocument& doc, std::string_view element_name,
                                        const std::vector<std::string>& ids) {
  FirstMatchIndex index(ids);
  if (ids.empty()) return index;
  doc.for_each_element_named(element_name, [&](NodeId element) {
    if (const auto id = doc.attribute(element, "id")) index.offer(*id, element);
    return true;
  });
  return index;
}

// trim_text(element_text(...)) of the first child `name`, empty when missing.
std::string_view filled_child_text(const XmlDocument& doc, NodeId element, std::string_view name) {
  return child_text(doc, element, name).value_or("");
}

// Appends each piece to `out`; cheaper than formatting a line at a time when
// a package lists a hundred thousand of them.
void append_all(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) out.append(piece);
}

std::expected<std::vector<std::string>, std::string> asset_lines(
    const XmlDocument& doc, const std::vector<std::string>& evidence_ids) {
  const FirstMatchIndex facts = first_elements_with_ids(doc, "fact", evidence_ids);
  std::vector<std::string> lines;
  lines.reserve(evidence_ids.size());
  for (std::size_t position = 0; position < evidence_ids.size(); ++position) {
    const std::string& id = evidence_ids[position];
    const auto unresolved = [&] {
      return std::unexpected(
          fmt::format("PackageBuilder could not resolve evidence fact '{}'.", id));
    };
    const NodeId fact = facts.first_match_at(position);
    if (fact == kNoNode) return unresolved();
    const auto type = doc.attribute(fact, "type");
    if (!type) return unresolved();
    const std::string_view subject = filled_child_text(doc, fact, "subject");
    const std::string_view state = filled_child_text(doc, fact, "state");
    const std::string_view location = filled_child_text(doc, fact, "location");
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

// Resolves every listed unknown and, when `out` is given, appends one line per
// unknown to it, the lines separated by line ends.
std::expected<void, std::string> append_unknown_lines(const XmlDocument& doc,
                                                      const std::vector<std::string>& unknown_ids,
                                                      std::string* out) {
  const FirstMatchIndex unknowns = first_elements_with_ids(doc, "unknown", unknown_ids);
  bool first = true;
  for (std::size_t position = 0; position < unknown_ids.size(); ++position) {
    const std::string& id = unknown_ids[position];
    const NodeId unknown = unknowns.first_match_at(position);
    const std::string_view subject =
        unknown == kNoNode ? "" : filled_child_text(doc, unknown, "subject");
    const std::string_view detail =
        unknown == kNoNode ? "" : filled_child_text(doc, unknown, "detail");
    if (subject.empty() || detail.empty()) {
      return std::unexpected(fmt::format("PackageBuilder could not resolve unknown '{}'.", id));
    }
    if (out == nullptr) continue;
    if (!first) out->push_back('\n');
    first = false;
    append_all(*out, {id, ": ", subject, " | ", detail});
  }
  return {};
}

struct ClassifiedTexts {
  std::string allowed_scope;
  std::string work_unit;
  std::string_view verification;
};

// The texts for every classification but Uncertain, whose work unit lists the
// known unknowns and is written by uncertain_work_unit.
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
  return {fmt::format("Inspect only what is necessary to resolve the state of target fact {}.",
                      target_ref),
          {},
          "Resolve the target uncertainty through verifiable evidence before implementation."};
}

// The Uncertain work unit, with the unknown lines written straight into it:
// they may run to megabytes, and a separate list would hold them twice.
std::expected<std::string, std::string> uncertain_work_unit(
    const XmlDocument& doc, std::string_view requested_change,
    const std::vector<std::string>& unknown_ids) {
  std::string work_unit =
      fmt::format("Resolve the uncertainty required by: {}\nKnown unknowns:\n", requested_change);
  if (unknown_ids.empty()) {
    work_unit += package_texts::kNoKnownUnknowns;
  } else if (auto lines = append_unknown_lines(doc, unknown_ids, &work_unit); !lines) {
    return std::unexpected(std::move(lines.error()));
  }
  work_unit += "\nDo not implement changes while the target state remains unknown.";
  return work_unit;
}

}  // namespace

std::expected<WorkPackage, std::string> build_package(std::string_view input_text,
                                                      EvidenceClassification classification,
                                                      const ReducedScope& scope) {
  const auto document = read_xml(input_text);
  if (!document) return std::unexpected("PackageBuilder received malformed XML.");
  const XmlDocument& doc = *document;
  const NodeId root = doc.root();

  const NodeId target = find_child(doc, root, "target");
  if (target == kNoNode) return std::unexpected("PackageBuilder could not find target.");
  const std::string_view user_intent = filled_child_text(doc, target, "user_intent");
  if (user_intent.empty()) return std::unexpected("PackageBuilder could not read user_intent.");
  const std::string_view requested_change = filled_child_text(doc, root, "requested_change");
  if (requested_change.empty()) {
    return std::unexpected("PackageBuilder could not read requested_change.");
  }
  const std::string_view current_state = filled_child_text(doc, root, "current_state");
  if (current_state.empty()) return std::unexpected("PackageBuilder could not read current_state.");

  auto assets = asset_lines(doc, scope.evidence_ids);
  if (!assets) return std::unexpected(std::move(assets.error()));

  ClassifiedTexts texts = texts_for(classification, requested_change, scope.target_ref);
  if (classification == EvidenceClassification::Uncertain) {
    auto work_unit = uncertain_work_unit(doc, requested_change, scope.unknown_ids);
    if (!work_unit) return std::unexpected(std::move(work_unit.error()));
    texts.work_unit = std::move(*work_unit);
  } else if (auto unknowns = append_unknown_lines(doc, scope.unknown_ids, nullptr); !unknowns) {
    return std::unexpected(std::move(unknowns.error()));
  }

  WorkPackage package;
  package.objective = fmt::format("{}\nRequested change: {}", user_intent, requested_change);
  package.current_state = current_state;
  package.relevant_assets = std::move(*assets);
  package.constraints = scope.constraints;
  package.allowed_scope = std::move(texts.allowed_scope);
  package.forbidden_scope = package_texts::kForbiddenScope;
  package.work_unit = std::move(texts.work_unit);
  package.acceptance =
      fmt::format("{}\n{}", texts.verification, package_texts::kPendingVerification);
  package.stop_conditions = package_texts::kStopConditions;
  package.completion_report = package_texts::kCompletionReport;
  return package;
}

}  // namespace onsetra
