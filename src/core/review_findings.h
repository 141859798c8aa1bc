// What a review of a completion report says: findings, each with a stable
// code, a severity and a sentence that names the path, fact or report line it
// is about, and the verdict they add up to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace onsetra {

enum class FindingSeverity { Error, Warning };

struct ReviewFinding {
  std::string_view code;  // one of review_codes
  FindingSeverity severity = FindingSeverity::Error;
  std::string message;
  std::string path;  // the changed or listed path it is about, or empty
  std::string fact;  // the asset's fact id it is about, or empty
  bool operator==(const ReviewFinding&) const = default;
};

enum class ReviewVerdict { Accepted, AcceptedWithWarnings, Rejected };

constexpr std::string_view severity_name(FindingSeverity severity) {
  return severity == FindingSeverity::Error ? "error" : "warning";
}

constexpr std::string_view verdict_name(ReviewVerdict verdict) {
  switch (verdict) {
    case ReviewVerdict::Accepted:
      return "accepted";
    case ReviewVerdict::AcceptedWithWarnings:
      return "accepted_with_warnings";
    case ReviewVerdict::Rejected:
      break;
  }
  return "rejected";
}

// A value as a one-line message shows it: control bytes as '?', cut at a
// character boundary after 120 bytes with "..." added.
std::string shown_value(std::string_view text);

// No finding: accepted; warnings only: accepted with warnings; any error:
// rejected.
ReviewVerdict verdict_of(const std::vector<ReviewFinding>& findings);

// The codes, each in one place; the README's table lists them in this order.
namespace review_codes {
// Reading the report.
inline constexpr std::string_view kNoReport = "no-report";
inline constexpr std::string_view kLabelMissing = "label-missing";
inline constexpr std::string_view kLabelRepeated = "label-repeated";
inline constexpr std::string_view kLabelOutOfOrder = "label-out-of-order";
inline constexpr std::string_view kReportObjectInvalid = "report-object-invalid";
inline constexpr std::string_view kStatusInvalid = "status-invalid";
// The status against the other fields.
inline constexpr std::string_view kPassWithoutVerification = "pass-without-verification";
inline constexpr std::string_view kPassWithBlocker = "pass-with-blocker";
inline constexpr std::string_view kBlockerMissing = "blocker-missing";
inline constexpr std::string_view kStoppedWithChanges = "stopped-with-changes";
// The report's claims against the changed paths.
inline constexpr std::string_view kUnreportedChange = "unreported-change";
inline constexpr std::string_view kClaimedChangeNotFound = "claimed-change-not-found";
// The changes against the package.
inline constexpr std::string_view kChangeWhileUncertain = "change-while-uncertain";
inline constexpr std::string_view kProtectedAssetChanged = "protected-asset-changed";
inline constexpr std::string_view kEstablishedAssetChanged = "established-asset-changed";
inline constexpr std::string_view kOtherAssetChanged = "other-asset-changed";
inline constexpr std::string_view kOutsideNamedLocations = "outside-named-locations";
inline constexpr std::string_view kPassWithoutChanges = "pass-without-changes";
}  // namespace review_codes

}  // namespace onsetra
