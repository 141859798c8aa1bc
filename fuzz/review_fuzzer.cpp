// Feeds arbitrary bytes to the review of a completion report and checks what
// every review must hold whatever it is given: a package is refused with one
// "Not an Onsetra package: {why}." sentence or read whole; every finding has
// a code and a one-line message; the verdict is the findings' verdict; the
// JSON result can be written; and the sorted sweep that matches paths to
// locations finds what trying every path against every location finds.
// The first byte chooses: 0, the rest is a package reviewed with a fixed
// report; 1 to 4, the rest is a report (and, after a line "--changed--", the
// changed paths' text) reviewed against one of the example packages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/changed_paths.h"
#include "core/completion_review.h"
#include "core/package_pipeline.h"
#include "core/path_cover.h"
#include "core/review_json.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

constexpr std::string_view kChangedMark = "\n--changed--\n";
constexpr std::string_view kGoodReport =
    "STATUS: PASS\nCHANGED: web/src/reports/x.ts\nVERIFIED: ok\nBLOCKER: none\n";

std::string example_package(const char* name) {
  std::ifstream file(std::string(ONSETRA_SOURCE_DIR) + "/examples/" + name + ".xml",
                     std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const onsetra::PipelineResult result = onsetra::run_pipeline(text.str(), true);
  require(std::holds_alternative<onsetra::PackageReady>(result));
  return std::get<onsetra::PackageReady>(result).package_text;
}

const std::vector<std::string>& example_packages() {
  static const std::vector<std::string> packages = {
      example_package("new-increment"), example_package("restore-connection"),
      example_package("uncertain"), example_package("established")};
  return packages;
}

// The most specific covering folder by trying every folder, for the sweep to
// be held to.
std::size_t brute_force_cover(const std::vector<std::string_view>& folders, std::string_view path) {
  std::size_t best = onsetra::kNoCover;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!onsetra::covers(folders[i], path)) continue;
    if (best == onsetra::kNoCover || folders[i].size() > folders[best].size()) best = i;
  }
  return best;
}

void check_sweep(const onsetra::ReviewedPackage& package, const std::vector<std::string>& paths) {
  std::vector<std::string_view> folders;
  for (const onsetra::PackageAsset& asset : package.assets) {
    if (onsetra::is_path_location(asset.location)) {
      folders.push_back(onsetra::normalized_path(asset.location));
    }
  }
  std::vector<std::string_view> normal;
  normal.reserve(paths.size());
  for (const std::string& path : paths) normal.push_back(onsetra::normalized_path(path));
  const std::vector<std::size_t> swept = onsetra::nearest_covers(folders, normal);
  for (std::size_t i = 0; i < normal.size(); ++i) {
    const std::size_t expected = brute_force_cover(folders, normal[i]);
    // Equal folders: either index names the same text.
    require((swept[i] == onsetra::kNoCover) == (expected == onsetra::kNoCover));
    if (expected != onsetra::kNoCover) require(folders[swept[i]] == folders[expected]);
  }
}

void check_result(const onsetra::ReviewResult& result) {
  require(result.verdict == onsetra::verdict_of(result.findings));
  for (const onsetra::ReviewFinding& finding : result.findings) {
    require(!finding.code.empty());
    require(!finding.message.empty());
    require(finding.message.find('\n') == std::string::npos);
  }
  const std::string json =
      onsetra::review_json(result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  require(json.starts_with("{"));
  require(onsetra::review_lines(result).ends_with("\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const unsigned mode = data[0] % 5;

  if (mode == 0) {
    const auto package = onsetra::read_package_for_review(rest);
    if (!package) {
      require(package.error().starts_with(onsetra::kNotAPackagePrefix));
      require(package.error().ends_with("."));
      return 0;
    }
    require(!package->target_id.empty() ||
            package->classification == onsetra::EvidenceClassification::Established);
    const auto result = onsetra::review_completion(rest, onsetra::read_report_text(kGoodReport),
                                                   std::vector<std::string>{"web/src/a.ts"});
    require(result.has_value());
    check_result(*result);
    return 0;
  }

  const std::string& package_text = example_packages()[mode - 1];
  const std::size_t mark = rest.find(kChangedMark);
  const std::string_view report = rest.substr(0, mark);
  std::optional<std::vector<std::string>> changed;
  if (mark != std::string_view::npos) {
    changed = onsetra::parse_changed_paths(rest.substr(mark + kChangedMark.size()));
  }
  const auto result =
      onsetra::review_completion(package_text, onsetra::read_report_text(report), changed);
  require(result.has_value());
  check_result(*result);
  // The same inputs give the same review.
  const auto again =
      onsetra::review_completion(package_text, onsetra::read_report_text(report), changed);
  require(again->findings == result->findings);

  const auto package = onsetra::read_package_for_review(package_text);
  require(package.has_value());
  if (changed) check_sweep(*package, *changed);
  if (const auto& read = result->report) check_sweep(*package, read->changed);
  return 0;
}
