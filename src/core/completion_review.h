// The review of an executor's completion report: the report read back against
// its package and, when given, the paths the change touched. Each rule gives a
// finding with a stable code and a reason; the findings give the verdict. It
// reads nothing but its arguments.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/completion_report.h"
#include "core/package_reading.h"
#include "core/review_findings.h"

namespace onsetra {

struct ReviewResult {
  ReviewVerdict verdict = ReviewVerdict::Accepted;
  std::optional<CompletionReport> report;  // as read, when a block was found
  std::vector<ReviewFinding> findings;     // form, status, claims, then scope
};

// The rules on a package already read. `changed_paths` is absent when the
// caller knows nothing of the tree.
ReviewResult apply_review_rules(const ReviewedPackage& package, ReportReading reading,
                                const std::optional<std::vector<std::string>>& changed_paths);

// The review as lines of text: "{severity} {code}: {message}" per finding,
// then "verdict: {verdict}" with the counts when there are findings.
std::string review_lines(const ReviewResult& result);

// Reads the package, then applies the rules; the package's refusal otherwise
// ("Not an Onsetra package: {why}.").
std::expected<ReviewResult, std::string> review_completion(
    std::string_view package_text, ReportReading reading,
    const std::optional<std::vector<std::string>>& changed_paths);

}  // namespace onsetra
