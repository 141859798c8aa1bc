/*
 * Turns a parsed input document, a classification and a reduced scope into a WorkPackage, or into
 * the message of the first step that fails. It reads the target's intent, the requested change and
 * the current state, then resolves the scope's evidence ids to asset lines and its unknown ids to
 * elements, and last fills the package_texts templates that belong to the classification. Id lists
 * go through a FirstMatchIndex that is asked by position, so an index has to be used with the very
 * list it was made from. Texts travel as views while the tree lives and become owned strings in
 * the package.
 */
#include "package_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>

#include "core/input_layout.h"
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
  // An empty list can match nothing, so the walk over the document is skipped.
  if (ids.empty()) return index;
  document.for_each_element_named(element_name, [&](Element element) {
    // Elements without an id are passed over. The rest are offered in document order, which is
    // what lets the earliest of several equal ids win.
    if (const auto id = element.attribute(input_layout::kId)) index.offer(*id, element);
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
  // Growth at least doubles the capacity, because reserving just the needed size could copy the
  // whole text again for every line. With 90 bytes held, a capacity of 100 and 20 bytes to add,
  // the need is 110 and max(110, 200) reserves 200.
  if (size > out.capacity()) out.reserve(std::max(size, out.capacity() * 2));
  for (std::string_view piece : pieces) out.append(piece);
}

// One line per listed capability or connection; a listed constraint is
// resolved but gets no line.
std::expected<std::vector<std::string>, std::string> evidence_lines(
    const xml::XmlDocument& document, const std::vector<std::string>& evidence_ids) {
  const FirstMatchIndex facts =
      first_elements_with_ids(document, input_layout::kFactElement, evidence_ids);
  std::vector<std::string> lines;
  // This is an upper bound, since constraints take a position in the list but add no line.
  lines.reserve(evidence_ids.size());
  for (std::size_t position = 0; position < evidence_ids.size(); ++position) {
    const std::string& id = evidence_ids[position];
    const auto unresolved = [&] {
      return std::unexpected(
          fmt::format("PackageBuilder could not resolve evidence fact '{}'.", id));
    };
    const Element fact = facts.first_match_at(position);
    const auto type = fact.attribute(input_layout::kType);
    // There is no separate test for an id that matched nothing: the code relies on an empty
    // Element giving no type, so an unmatched id and a fact without a type end in the same
    // message.
    if (!type) return unresolved();
    const std::string_view subject = filled_child_text(fact, input_layout::kSubject);
    const std::string_view state = filled_child_text(fact, input_layout::kState);
    const std::string_view location = filled_child_text(fact, input_layout::kLocation);
    // This check comes before the type is looked at, so a constraint with an empty subject, state
    // or location also fails the build, although it would never get a line.
    if (subject.empty() || state.empty() || location.empty()) return unresolved();

    if (*type == "capability" || *type == "connection") {
      std::string& line = lines.emplace_back();
      // package_reading.cpp splits these lines again by the same ": ", " | state=" and " |
      // location=", so a change to the separators here has to be made there too.
      append_all(line, {id, ": ", subject, " | state=", state, " | location=", location});
    } else if (*type != "constraint") {
      return std::unexpected(
          fmt::format("PackageBuilder received unsupported fact type '{}'.", *type));
    }
  }
  return lines;
}

// The listed unknowns, each resolved to the first unknown element with its id.
struct ResolvedUnknowns {
  // Only a reference is held, so the id list must outlive this struct. In build_package it belongs
  // to the caller's scope, which does.
  const std::vector<std::string>& ids;
  FirstMatchIndex elements;
};

// Every listed unknown must resolve, whether or not the classification lists
// the unknowns in the package.
std::expected<ResolvedUnknowns, std::string> resolve_unknowns(
    const xml::XmlDocument& document, const std::vector<std::string>& unknown_ids) {
  ResolvedUnknowns unknowns{
      unknown_ids, first_elements_with_ids(document, input_layout::kUnknownElement, unknown_ids)};
  for (std::size_t position = 0; position < unknown_ids.size(); ++position) {
    const Element unknown = unknowns.elements.first_match_at(position);
    // Both texts are required here, so append_unknown_lines can later write them without checking
    // again.
    if (filled_child_text(unknown, input_layout::kSubject).empty() ||
        filled_child_text(unknown, input_layout::kDetail).empty()) {
      return std::unexpected(
          fmt::format("PackageBuilder could not resolve unknown '{}'.", unknown_ids[position]));
    }
  }
  return unknowns;
}

// One line per unknown, joined by line ends. The lines may run to megabytes,
// so they go straight into the text that holds them, never into one of their
// own first.
void append_unknown_lines(std::string& out, const ResolvedUnknowns& unknowns) {
  for (std::size_t position = 0; position < unknowns.ids.size(); ++position) {
    const Element unknown = unknowns.elements.first_match_at(position);
    // The line end goes before every line but the first, so the last line has none. kWorkUnitEnd
    // starts with its own, and two unknowns therefore give two lines followed directly by the
    // closing sentence, with no blank line between.
    if (position != 0) out.push_back('\n');
    append_all(out,
               {unknowns.ids[position], ": ", filled_child_text(unknown, input_layout::kSubject),
                " | ", filled_child_text(unknown, input_layout::kDetail)});
  }
}

struct ClassifiedTexts {
  std::string allowed_scope;
  std::string work_unit;
  std::string acceptance;
};

// The three texts the classification chooses. Only an uncertain target lists
// the unknowns.
ClassifiedTexts classified_texts(EvidenceClassification classification,
                                 std::string_view requested_change, std::string_view target_ref,
                                 const ResolvedUnknowns& unknowns) {
  namespace texts = package_texts;
  const auto acceptance = [](std::string_view verification) {
    return fmt::format(texts::kAcceptance, verification);
  };
  switch (classification) {
    case EvidenceClassification::Established:
      // Text from the input is passed as an argument and never as the format string, so a "{}"
      // inside a requested change is written out as it stands. This is the one classification
      // whose allowed scope holds the requested change; the other three hold the target reference,
      // which read_allowed_scope later reads back as a fact id.
      return {fmt::format(texts::established::kAllowedScope, requested_change),
              fmt::format(texts::established::kWorkUnit, requested_change),
              acceptance(texts::established::kVerification)};
    case EvidenceClassification::RestoreConnection:
      return {fmt::format(texts::restore_connection::kAllowedScope, target_ref),
              fmt::format(texts::restore_connection::kWorkUnit, requested_change),
              acceptance(texts::restore_connection::kVerification)};
    case EvidenceClassification::NewIncrement:
      return {fmt::format(texts::new_increment::kAllowedScope, target_ref),
              fmt::format(texts::new_increment::kWorkUnit, requested_change),
              acceptance(texts::new_increment::kVerification)};
    case EvidenceClassification::Uncertain:
      // The uncertain work unit is put together in pieces after the switch. Leaving out a default
      // lets compilers that check enum switches point at a newly added classification that has no
      // case here.
      break;
  }
  std::string work_unit = fmt::format(texts::uncertain::kWorkUnit, requested_change);
  if (unknowns.ids.empty()) {
    // The sentence stands in for the list, so the heading in kWorkUnit is never left with nothing
    // under it.
    work_unit.append(texts::uncertain::kNoKnownUnknowns);
  } else {
    append_unknown_lines(work_unit, unknowns);
  }
  work_unit.append(texts::uncertain::kWorkUnitEnd);
  return {fmt::format(texts::uncertain::kAllowedScope, target_ref), std::move(work_unit),
          acceptance(texts::uncertain::kVerification)};
}

}  // namespace

// The checks run in a fixed order and the first failure is the one reported: target, user_intent,
// requested_change, current_state, then the evidence ids and finally the unknown ids. An input
// with both a bad evidence id and a bad unknown id therefore gets the evidence message. The
// evidence and unknown ids and the target reference come from the scope and not from the document,
// so the scope should be the one reduced from this same document.
std::expected<WorkPackage, std::string> build_package(const xml::XmlDocument& document,
                                                      EvidenceClassification classification,
                                                      const ReducedScope& scope) {
  const Element root = document.root();
  const Element target = root.child(input_layout::kTarget);
  if (!target) return std::unexpected("PackageBuilder could not find target.");
  const std::string_view user_intent = filled_child_text(target, input_layout::kUserIntent);
  if (user_intent.empty()) return std::unexpected("PackageBuilder could not read user_intent.");
  const std::string_view requested_change = filled_child_text(root, input_layout::kRequestedChange);
  if (requested_change.empty()) {
    return std::unexpected("PackageBuilder could not read requested_change.");
  }
  const std::string_view current_state = filled_child_text(root, input_layout::kCurrentState);
  if (current_state.empty()) return std::unexpected("PackageBuilder could not read current_state.");

  auto assets = evidence_lines(document, scope.evidence_ids);
  if (!assets) return std::unexpected(std::move(assets.error()));
  const auto unknowns = resolve_unknowns(document, scope.unknown_ids);
  if (!unknowns) return std::unexpected(unknowns.error());
  ClassifiedTexts texts =
      classified_texts(classification, requested_change, scope.target_ref, *unknowns);

  // The views into the tree are turned into strings here, and the constraints are copied because
  // the scope stays with the caller.
  return WorkPackage{
      .objective = fmt::format(package_texts::kObjective, user_intent, requested_change),
      .current_state = std::string(current_state),
      .relevant_assets = std::move(*assets),
      .constraints = scope.constraints,
      .allowed_scope = std::move(texts.allowed_scope),
      .forbidden_scope = std::string(package_texts::kForbiddenScope),
      .work_unit = std::move(texts.work_unit),
      .acceptance = std::move(texts.acceptance),
      .stop_conditions = std::string(package_texts::kStopConditions),
      .completion_report = std::string(package_texts::kCompletionReport),
  };
}

std::expected<WorkPackage, std::string> build_package(std::string_view input_text,
                                                      EvidenceClassification classification,
                                                      const ReducedScope& scope) {
  const auto document = xml::read_xml(input_text);
  if (!document) return std::unexpected("PackageBuilder received malformed XML.");
  // The tree is local and is destroyed on return, so the package must not keep views into it.
  return build_package(*document, classification, scope);
}

}  // namespace onsetra
