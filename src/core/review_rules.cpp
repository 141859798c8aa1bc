// The rules of the review, in the order their findings are listed: the
// report's form (found while reading it), its status against its other
// fields, its CHANGED list against the paths that changed, and the changes
// against the package's target and assets.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/completion_review.h"
#include "core/path_cover.h"

namespace onsetra {
namespace {

namespace codes = review_codes;

// At most this many bytes of a value stand in a message.
constexpr std::size_t kShownBytes = 120;

// The order must match kStatusNames: status_of casts an index of that array to Status, and
// status_rules casts back to get the name.
enum class Status { Pass, Stop, Fail };
constexpr std::array<std::string_view, 3> kStatusNames = {"PASS", "STOP", "FAIL"};

// Ignores ASCII case but needs the full length: `pass` gives Pass, while `PASSED` has six bytes
// against four and gives nullopt.
std::optional<Status> status_of(std::string_view text) {
  for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
    const std::string_view name = kStatusNames[i];
    if (text.size() == name.size() && std::ranges::equal(text, name, [](char a, char b) {
          return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
        })) {
      return static_cast<Status>(i);
    }
  }
  return std::nullopt;
}

// Where the report's status stands, for a message: " (report line 3)".
std::string at_line(const CompletionReport& report) {
  return report.status_line == 0 ? std::string()
                                 : fmt::format(" (report line {})", report.status_line);
}

bool is_protected_state(std::string_view state) {
  return state == "WORKING" || state == "EXISTS";
}

// The paths sorted in path order, each once.
std::vector<std::string_view> sorted_unique(std::vector<std::string_view> paths) {
  // Sorting brings equal paths together, which unique needs, and leaves the order that covers_any
  // searches by.
  std::ranges::sort(paths, path_order);
  const auto [first, last] = std::ranges::unique(paths);
  paths.erase(first, last);
  return paths;
}

// Runs the rules over one package and appends to the caller's findings, so the order of the calls
// is the order of the list. Both references, and the views kept in folders_, must stay valid while
// it is in use. scope_rules fills the location tables by appending, so it is meant to run once per
// object.
class RuleRun {
 public:
  RuleRun(const ReviewedPackage& package, std::vector<ReviewFinding>& findings)
      : package_(package), findings_(findings) {}

  // Path and fact are copied into strings here, so a finding does not depend on the views the
  // rules work with.
  void add(std::string_view code, FindingSeverity severity, std::string message,
           std::string_view path = {}, std::string_view fact = {}) {
    findings_.push_back({code, severity, std::move(message), std::string(path), std::string(fact)});
  }

  void status_rules(const CompletionReport& report, std::optional<Status> status,
                    std::size_t changes) {
    // An unknown status gives this one finding and ends the check, since the tests below each
    // depend on which status it is.
    if (!status) {
      add(codes::kStatusInvalid, FindingSeverity::Error,
          fmt::format("STATUS is '{}', not exactly one of PASS, STOP, FAIL{}.",
                      shown_value(report.status), at_line(report)));
      return;
    }
    if (*status == Status::Pass) {
      if (report.verified.empty()) {
        add(codes::kPassWithoutVerification, FindingSeverity::Error,
            fmt::format("STATUS is PASS but VERIFIED is empty{}: say what was verified and how.",
                        at_line(report)));
      }
      // Not an else: a PASS with nothing verified and a blocker named gets both errors.
      if (!report.blocker.empty()) {
        add(codes::kPassWithBlocker, FindingSeverity::Error,
            fmt::format("STATUS is PASS but BLOCKER says '{}'{}.", shown_value(report.blocker),
                        at_line(report)));
      }
      return;
    }
    const std::string_view name = kStatusNames[static_cast<std::size_t>(*status)];
    if (report.blocker.empty()) {
      add(codes::kBlockerMissing, FindingSeverity::Error,
          fmt::format("STATUS is {} but BLOCKER is empty{}: say what stopped the work.", name,
                      at_line(report)));
    }
    // Only a warning, as stopping after some changes can be legitimate; the count comes from the
    // paths found when they are given, else from the report.
    if (changes > 0) {
      add(codes::kStoppedWithChanges, FindingSeverity::Warning,
          fmt::format("STATUS is {} with {} changed path{}: the work may be left half done.", name,
                      changes, changes == 1 ? "" : "s"));
    }
  }

  // Compares both ways. With `src` and `lib` listed and `src/a.cpp` and `docs/b.md` found, `src`
  // accounts for the first change, `docs/b.md` is unreported, and `lib` is a claim without a
  // change.
  void claim_rules(std::span<const std::string_view> listed,
                   std::span<const std::string_view> found) {
    // The listed paths play the folders here, so listing a folder reports whatever changed under
    // it.
    const std::vector<std::size_t> listed_covers = nearest_covers(listed, found);
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (listed_covers[i] != kNoCover) continue;
      add(codes::kUnreportedChange, FindingSeverity::Error,
          fmt::format("{} changed, but CHANGED does not list it.", shown_value(found[i])),
          found[i]);
    }
    for (const std::string_view path : listed) {
      // Needs `found` sorted by path_order, which sorted_unique has done.
      if (covers_any(found, path)) continue;
      add(codes::kClaimedChangeNotFound, FindingSeverity::Error,
          fmt::format("CHANGED lists {}, but it did not change.", shown_value(path)), path);
    }
  }

  // `changes` are judged path by path; any change, reported or found, counts
  // against a target whose state is unknown.
  void scope_rules(std::span<const std::string_view> changes,
                   std::span<const std::string_view> reported) {
    // Falls back to the report when no change was found, so a report that claims changes still
    // counts against an unknown target, even where the tree shows none.
    const auto any = changes.empty() ? reported : changes;
    // One finding stands for all the paths: it gives their number and names the first, so front()
    // needs the test for an empty list.
    if (package_.classification == EvidenceClassification::Uncertain && !any.empty()) {
      add(codes::kChangeWhileUncertain, FindingSeverity::Error,
          fmt::format("The state of target fact {} is unknown, so the package allows inspection "
                      "only, but {} path{} changed (first {}).",
                      package_.target_id, any.size(), any.size() == 1 ? "" : "s",
                      shown_value(any.front())),
          any.front(), package_.target_id);
    }
    build_locations();
    const std::vector<std::size_t> nearest = nearest_covers(folders_, changes);
    for (std::size_t i = 0; i < changes.size(); ++i) {
      if (nearest[i] == kNoCover) {
        // When no asset has a path location there is nothing to be outside of, so no change is
        // flagged.
        if (folders_.empty()) continue;
        add(codes::kOutsideNamedLocations, FindingSeverity::Warning,
            fmt::format("{} lies outside every location the package names.",
                        shown_value(changes[i])),
            changes[i]);
        continue;
      }
      // nearest[i] indexes folders_, and deciding_assets_ has its entry at the same position.
      changed_at(changes[i], deciding_assets_[nearest[i]]);
    }
  }

  void pass_rules(std::optional<Status> status, std::size_t changes) {
    // A missing or unrecognised status is an empty optional, which differs from Pass, so it
    // returns here as well.
    if (status != Status::Pass || changes > 0) return;
    const bool builds = package_.classification == EvidenceClassification::NewIncrement;
    // Past this line the package asks for work, either building or restoring, so a PASS without
    // changes is doubtful. Other classifications get no warning.
    if (!builds && package_.classification != EvidenceClassification::RestoreConnection) return;
    add(codes::kPassWithoutChanges, FindingSeverity::Warning,
        fmt::format("STATUS is PASS but nothing changed, while the package asks to {} target "
                    "fact {}.",
                    builds ? "build" : "restore", package_.target_id),
        {}, package_.target_id);
  }

 private:
  // The path locations, each once, and which asset decides a change at each:
  // none where the target stands, since its own location allows the change;
  // otherwise a protected asset before any other, the first of each kind.
  void build_locations() {
    std::vector<std::pair<std::string_view, std::size_t>> located;
    for (std::size_t i = 0; i < package_.assets.size(); ++i) {
      const std::string_view location = package_.assets[i].location;
      // Locations that are URLs or contain spaces cannot be compared with changed paths and are
      // left out.
      if (is_path_location(location)) located.emplace_back(normalized_path(location), i);
    }
    // Stable, so assets that share a location keep the package's order and the first of each kind
    // can win. Any order that groups equal folders would do, because nearest_covers sorts for
    // itself.
    std::ranges::stable_sort(located, {}, &std::pair<std::string_view, std::size_t>::first);
    bool target_here = false;
    for (const auto& [folder, index] : located) {
      if (folders_.empty() || folders_.back() != folder) {
        folders_.push_back(folder);
        // The group's first asset decides for now; the tests below may clear it for the target or
        // hand over to a protected asset.
        deciding_assets_.push_back(index);
        target_here = false;
      }
      // Once the target is seen, the rest of its group is skipped. This also keeps the dereference
      // of the decider below from meeting the empty optional.
      if (target_here) continue;
      const PackageAsset& asset = package_.assets[index];
      std::optional<std::size_t>& decider = deciding_assets_.back();
      if (asset.id == package_.target_id) {
        // Clears the decider wherever the target stands in the group, even after a protected asset
        // had taken the place.
        decider.reset();
        target_here = true;
      } else if (is_protected_state(asset.state) &&
                 !is_protected_state(package_.assets[*decider].state)) {
        // Replaces only an unprotected decider. If A is unprotected and B and C are protected at
        // one folder, in that order, A gives way to B, and C changes nothing.
        decider = index;
      }
    }
  }

  // A change at one location, the most specific that covers it, decided by
  // that location's deciding asset.
  void changed_at(std::string_view path, std::optional<std::size_t> decider) {
    // No decider means the target lives at this location, so the change is allowed.
    if (!decider) return;
    const PackageAsset* other = &package_.assets[*decider];
    const bool established = package_.classification == EvidenceClassification::Established;
    const auto where = fmt::format("{} changed at the location of {} ({}, {})", shown_value(path),
                                   other->id, shown_value(other->location), other->state);
    // Three outcomes: an unprotected asset gives a warning under any classification, a protected
    // one gives a warning when the target is Established, and otherwise an error that rejects the
    // report.
    if (!is_protected_state(other->state)) {
      add(codes::kOtherAssetChanged, FindingSeverity::Warning,
          established ? fmt::format("{}, an asset the requested change may not need.", where)
                      : fmt::format("{}, not target fact {}.", where, package_.target_id),
          path, other->id);
    } else if (established) {
      add(codes::kEstablishedAssetChanged, FindingSeverity::Warning,
          fmt::format("{}: the package allows the requested change without naming its target "
                      "fact, so check that this change is that one.",
                      where),
          path, other->id);
    } else {
      add(codes::kProtectedAssetChanged, FindingSeverity::Error,
          fmt::format("{}: established, so the forbidden scope protects it; only target fact {} "
                      "may change.",
                      where, package_.target_id),
          path, other->id);
    }
  }

  const ReviewedPackage& package_;
  std::vector<ReviewFinding>& findings_;
  // Parallel to deciding_assets_: both grow together, one entry for each distinct location. An
  // empty optional there marks the target's own location.
  std::vector<std::string_view> folders_;
  std::vector<std::optional<std::size_t>> deciding_assets_;
};

}  // namespace

std::string shown_value(std::string_view text) {
  std::string out;
  std::size_t end = text.size();
  if (end > kShownBytes) {
    // The byte at `end` is the first one left out. If it continues a character, the cut moves back
    // to that character's first byte: a three-byte character at 119 to 121 moves it from 120 to
    // 119.
    end = kShownBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  out.reserve(end + 3);
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Replaces one byte with one byte, so the reserved size holds. Bytes of 0x80 and above pass
    // unchanged, which keeps UTF-8 text readable.
    out += byte < 0x20 || byte == 0x7F ? '?' : text[i];
  }
  if (end < text.size()) out += "...";
  return out;
}

ReviewVerdict verdict_of(const std::vector<ReviewFinding>& findings) {
  if (findings.empty()) return ReviewVerdict::Accepted;
  // A single error decides, however many warnings stand beside it.
  const bool any_error = std::ranges::any_of(
      findings, [](const ReviewFinding& f) { return f.severity == FindingSeverity::Error; });
  return any_error ? ReviewVerdict::Rejected : ReviewVerdict::AcceptedWithWarnings;
}

// Gathers the two path lists, then runs the rules in the order their findings are to appear.
// Without a report the status and claim rules are skipped, but the scope rules still judge the
// paths found.
ReviewResult apply_review_rules(const ReviewedPackage& package, ReportReading reading,
                                const std::optional<std::vector<std::string>>& changed_paths) {
  ReviewResult result;
  // The faults found while reading come first in the list and count towards the verdict.
  result.findings = std::move(reading.findings);
  result.report = std::move(reading.report);
  // Taken after the move, so the pointer and the views in `listed` refer to strings that `result`
  // owns.
  const CompletionReport* report = result.report ? &*result.report : nullptr;

  std::vector<std::string_view> listed;
  if (report != nullptr) {
    // An entry such as `.` becomes empty and is kept, so it covers all changes; the loop over the
    // found paths drops empty ones.
    for (const std::string& path : report->changed) listed.push_back(normalized_path(path));
  }
  listed = sorted_unique(std::move(listed));
  std::vector<std::string_view> found;
  if (changed_paths) {
    for (const std::string& path : *changed_paths) {
      const std::string_view normal = normalized_path(path);
      if (!normal.empty()) found.push_back(normal);
    }
  }
  found = sorted_unique(std::move(found));
  // What changed: the tree's word when it is given, else the report's.
  const std::span<const std::string_view> changes = changed_paths ? found : listed;

  RuleRun rules(package, result.findings);
  std::optional<Status> status;
  if (report != nullptr) {
    status = status_of(report->status);
    rules.status_rules(*report, status, changes.size());
    // Claims can be checked only against a tree. A given but empty list still counts as one, and
    // each listed path is then a claim without a change.
    if (changed_paths) rules.claim_rules(listed, found);
  }
  rules.scope_rules(changes, listed);
  rules.pass_rules(status, changes.size());
  // Comes last because it reads the same list the rules have been appending to.
  result.verdict = verdict_of(result.findings);
  return result;
}

}  // namespace onsetra
