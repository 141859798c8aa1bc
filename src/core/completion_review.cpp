/*
 * Joins the two halves of a completion review: the package text is read first, the rules run on
 * the report only if that succeeds, and the result can then be written out as lines of text.
 */
#include "core/completion_review.h"

#include <fmt/format.h>

namespace onsetra {

std::string review_lines(const ReviewResult& result) {
  std::string lines;
  std::size_t errors = 0;
  for (const ReviewFinding& finding : result.findings) {
    if (finding.severity == FindingSeverity::Error) ++errors;
    lines +=
        fmt::format("{} {}: {}\n", severity_name(finding.severity), finding.code, finding.message);
  }
  // Whatever is not an Error counts as a warning: three findings with one error give "(1 error, 2
  // warnings)".
  const std::size_t warnings = result.findings.size() - errors;
  const auto count = [](std::size_t n, std::string_view what) {
    return fmt::format("{} {}{}", n, what, n == 1 ? "" : "s");
  };
  lines += fmt::format("verdict: {}", verdict_name(result.verdict));
  // Once there is an error the warnings are counted too, even at zero: "(1 error, 0 warnings)".
  if (errors > 0) {
    lines += fmt::format(" ({}, {})", count(errors, "error"), count(warnings, "warning"));
  } else if (warnings > 0) {
    lines += fmt::format(" ({})", count(warnings, "warning"));
  }
  return lines + "\n";
}

std::expected<ReviewResult, std::string> review_completion(
    std::string_view package_text, ReportReading reading,
    const std::optional<std::vector<std::string>>& changed_paths) {
  const auto package = read_package_for_review(package_text);
  if (!package) return std::unexpected(package.error());
  return apply_review_rules(*package, std::move(reading), changed_paths);
}

}  // namespace onsetra
