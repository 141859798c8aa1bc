#include "core/completion_review.h"

namespace onsetra {

std::expected<ReviewResult, std::string> review_completion(
    std::string_view package_text, ReportReading reading,
    const std::optional<std::vector<std::string>>& changed_paths) {
  const auto package = read_package_for_review(package_text);
  if (!package) return std::unexpected(package.error());
  return apply_review_rules(*package, std::move(reading), changed_paths);
}

}  // namespace onsetra
