/*
 * Parses a finished package document back into a classification, a target id and a list of assets,
 * undoing what the builder and the serializer wrote. read_package_for_review checks the root,
 * collects the ten fields by position, matches the allowed scope against the builder's own
 * templates, and splits each asset line through parse_asset_line. The first problem found ends the
 * reading, and refuse gives its message the common prefix. Views and elements taken from the
 * document are valid only while it lives, so the result is copied into strings.
 */
#include "core/package_reading.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/input_values.h"
#include "core/review_findings.h"
#include "id_set.h"
#include "package_texts.h"
#include "reading.h"

namespace onsetra {
namespace {

using xml::Element;

// The fields in the order the serializer writes them.
constexpr std::array<std::string_view, 10> kPackageFields = {
    "objective",       "current_state", "relevant_assets", "constraints",     "allowed_scope",
    "forbidden_scope", "work_unit",     "acceptance",      "stop_conditions", "completion_report"};
// These are zero-based positions in kPackageFields and must move with it. package_fields fills its
// array by the same positions, so they also pick the right elements.
constexpr std::size_t kRelevantAssets = 2;
constexpr std::size_t kAllowedScope = 4;

// The result converts to whichever std::expected the caller returns. The full stop is added here,
// so `why` comes without one: "<objective> is missing" becomes "Not an Onsetra package:
// <objective> is missing."
std::unexpected<std::string> refuse(std::string_view why) {
  return std::unexpected(fmt::format("{}{}.", kNotAPackagePrefix, why));
}

// Both marks have to equal the separators evidence_lines writes.
constexpr std::string_view kStateMark = " | state=";
constexpr std::string_view kLocationMark = " | location=";

// A subject is free text and may hold the marks itself; a location that holds
// them has white space and is no path. So the last " | location=" preceded by
// " | state={a known state}" splits the line.
std::optional<std::pair<std::string_view, std::string_view>> split_state_location(
    std::string_view rest, std::string_view& subject) {
  // Take S as a known state. In "A | state=S | location=x | location=y" the last mark follows "x",
  // which is no state, so the search steps back to the first mark and gives subject "A" and
  // location "x | location=y". In "A | state=S | location=x | state=S | location=y" the last mark
  // fits at once, and everything before the second state mark is the subject.
  std::size_t at = rest.rfind(kLocationMark);
  while (at != std::string_view::npos) {
    const std::string_view before = rest.substr(0, at);
    for (const std::string_view state : input_values::kFactStates) {
      // The mark must stand directly before the state, so a known state that is merely the tail of
      // a longer word does not match.
      if (before.ends_with(state) &&
          before.substr(0, before.size() - state.size()).ends_with(kStateMark)) {
        subject = before.substr(0, before.size() - state.size() - kStateMark.size());
        return std::pair{state, rest.substr(at + kLocationMark.size())};
      }
    }
    // At zero, `at - 1` would wrap round to npos, rfind would search from the end again, and the
    // loop would never finish.
    if (at == 0) break;
    at = rest.rfind(kLocationMark, at - 1);
  }
  return std::nullopt;
}

struct ReadScope {
  EvidenceClassification classification;
  // A view into the text that was read, left empty when the form does not name a target.
  std::string_view target_id;
};

// The text a classification's allowed scope is written as, split at the one
// place the builder fills in.
struct ScopeForm {
  EvidenceClassification classification;
  std::string_view form;
  bool names_target;
};
constexpr std::array<ScopeForm, 4> kScopeForms = {{
    {EvidenceClassification::Established, package_texts::established::kAllowedScope, false},
    {EvidenceClassification::RestoreConnection, package_texts::restore_connection::kAllowedScope,
     true},
    {EvidenceClassification::NewIncrement, package_texts::new_increment::kAllowedScope, true},
    {EvidenceClassification::Uncertain, package_texts::uncertain::kAllowedScope, true},
}};

std::optional<ReadScope> read_allowed_scope(std::string_view text) {
  text = trim_text(text);
  for (const ScopeForm& form : kScopeForms) {
    // Each form must contain "{}". Without it `hole` would be npos and the two parts would be cut
    // at the wrong places.
    const std::size_t hole = form.form.find("{}");
    const std::string_view before = form.form.substr(0, hole);
    const std::string_view after = form.form.substr(hole + 2);
    // The size test stops one stretch of text from serving as both the beginning and the end. With
    // "ab" before and "bc" after, "abc" passes the first two tests, but its 3 characters are fewer
    // than the 4 required, and the length computed below would wrap round.
    if (!text.starts_with(before) || !text.ends_with(after) ||
        text.size() < before.size() + after.size()) {
      continue;
    }
    const std::string_view filled =
        text.substr(before.size(), text.size() - before.size() - after.size());
    // What fills the established form is the free text of the requested change, so it is accepted
    // unchecked and not returned.
    if (!form.names_target) return ReadScope{form.classification, {}};
    if (is_id_of_kind(filled, 'E')) return ReadScope{form.classification, filled};
  }
  return std::nullopt;
}

std::expected<void, std::string> check_root(Element root) {
  if (root.name() != "onsetra_package") {
    return refuse(fmt::format("the root element is <{}>, not <onsetra_package>", root.name()));
  }
  const auto version = root.attribute("version");
  if (!version) return refuse("<onsetra_package> has no version");
  if (*version != "1.0")
    return refuse(fmt::format("it is version '{}', not 1.0", shown_value(*version)));
  return {};
}

// The ten fields, each once, in the serializer's order.
std::expected<std::array<Element, kPackageFields.size()>, std::string> package_fields(
    Element root) {
  std::array<Element, kPackageFields.size()> fields{};
  auto child = root.children().begin();
  // Running out of children returns before the increment, so the iterator is not moved on from an
  // empty position.
  for (std::size_t i = 0; i < kPackageFields.size(); ++i, ++child) {
    const Element element = *child;
    if (!element) return refuse(fmt::format("<{}> is missing", kPackageFields[i]));
    // Only the position is compared, so a field left out in the middle is reported through its
    // successor: without <current_state>, the message says that <relevant_assets> stands where it
    // belongs.
    if (element.name() != kPackageFields[i]) {
      return refuse(
          fmt::format("<{}> stands where <{}> belongs", element.name(), kPackageFields[i]));
    }
    fields[i] = element;
  }
  if (const Element extra = *child) {
    return refuse(fmt::format("unexpected element <{}> after <completion_report>", extra.name()));
  }
  return fields;
}

std::expected<std::vector<PackageAsset>, std::string> read_assets(Element relevant_assets) {
  std::vector<PackageAsset> assets;
  assets.reserve(child_element_count(relevant_assets));
  IdSet ids(assets.capacity());
  std::size_t number = 0;
  for (const Element asset : relevant_assets.children()) {
    // Counted from one, for the message about an unreadable line.
    ++number;
    if (asset.name() != "asset") {
      return refuse(
          fmt::format("<relevant_assets> may hold only <asset> elements, not <{}>", asset.name()));
    }
    auto parsed = parse_asset_line(asset.text());
    if (!parsed) {
      return refuse(fmt::format(
          "asset {} is not a line '{{id}}: {{subject}} | state={{state}} | location={{location}}'",
          number));
    }
    assets.push_back(std::move(*parsed));
  }
  // The set keeps views, so it is filled once the vector no longer moves.
  for (const PackageAsset& asset : assets) {
    // As this runs after all lines are parsed, an unreadable line is reported ahead of a repeated
    // id.
    if (!ids.insert(asset.id)) return refuse(fmt::format("asset {} is listed twice", asset.id));
  }
  return assets;
}

}  // namespace

std::optional<PackageAsset> parse_asset_line(std::string_view line) {
  line = trim_text(line);
  // The first ": " ends the id, so later ones stay in the subject: "{id}: Button: save |
  // state=..." has the subject "Button: save".
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view id = line.substr(0, colon);
  if (!is_id_of_kind(id, 'E')) return std::nullopt;
  std::string_view subject;
  // `subject` is set only when the split succeeds, so it must not be used before the check below.
  const auto state_location = split_state_location(line.substr(colon + 2), subject);
  if (!state_location) return std::nullopt;
  subject = trim_text(subject);
  const std::string_view location = trim_text(state_location->second);
  if (subject.empty() || location.empty()) return std::nullopt;
  return PackageAsset{std::string(id), std::string(subject), std::string(state_location->first),
                      std::string(location)};
}

std::expected<ReviewedPackage, std::string> read_package_for_review(std::string_view text) {
  const auto document = xml::read_xml(text);
  if (!document) return refuse(document.error());
  const Element root = document->root();
  if (auto checked = check_root(root); !checked) return std::unexpected(checked.error());
  const auto fields = package_fields(root);
  if (!fields) return std::unexpected(fields.error());

  const auto scope = read_allowed_scope((*fields)[kAllowedScope].text());
  if (!scope) return refuse("its <allowed_scope> is not one Onsetra writes");
  auto assets = read_assets((*fields)[kRelevantAssets]);
  if (!assets) return std::unexpected(assets.error());

  ReviewedPackage package{scope->classification, std::string(scope->target_id), std::move(*assets)};
  // An empty target id means an established package, which has no target to look for and may have
  // no assets at all.
  if (!package.target_id.empty() &&
      std::ranges::none_of(package.assets, [&](const PackageAsset& asset) {
        return asset.id == package.target_id;
      })) {
    return refuse(
        fmt::format("its target fact {} is not among its relevant assets", package.target_id));
  }
  return package;
}

}  // namespace onsetra
