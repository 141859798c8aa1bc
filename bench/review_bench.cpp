// The review of a completion report against a package of 100,000 facts with
// 10,000 changed paths, all listed in the report: a third at assets'
// locations, a third beside them and a third in new folders. Matching paths to
// locations and to the report's list is a sorted sweep, so the review grows
// with n log n, not with paths times locations.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>
#include <vector>

#include "core/completion_review.h"
#include "core/package_pipeline.h"
#include "input_generator.h"

namespace onsetra::bench {
namespace {

constexpr std::uint64_t kSeed = 20240601;

struct ReviewInputs {
  std::string package;
  std::string report;
  std::vector<std::string> changed;
};

ReviewInputs review_inputs(std::uint32_t facts, std::uint32_t paths) {
  ReviewInputs inputs;
  const PipelineResult result =
      run_pipeline(generate_input({facts, kSeed, TargetKind::NewIncrement}), true);
  if (!std::holds_alternative<PackageReady>(result)) return inputs;
  inputs.package = std::get<PackageReady>(result).package_text;
  const auto package = read_package_for_review(inputs.package);
  if (!package) return inputs;
  inputs.report = "STATUS: PASS\nCHANGED:\n";
  for (std::uint32_t i = 0; i < paths; ++i) {
    const std::string& location =
        package->assets[(std::size_t{i} * 7919U) % package->assets.size()].location;
    std::string path = i % 3 == 0   ? location
                       : i % 3 == 1 ? location + ".map"
                                    : "new/" + std::to_string(i) + "/index.ts";
    inputs.report += "- `" + path + "`\n";
    inputs.changed.push_back(std::move(path));
  }
  inputs.report += "VERIFIED: npm test\nBLOCKER: none\n";
  return inputs;
}

void BM_review_completion(benchmark::State& state) {
  const ReviewInputs inputs = review_inputs(static_cast<std::uint32_t>(state.range(0)),
                                            static_cast<std::uint32_t>(state.range(1)));
  if (inputs.package.empty()) state.SkipWithError("no package");
  std::size_t findings = 0;
  for (auto _ : state) {
    auto result =
        review_completion(inputs.package, read_completion_report(inputs.report), inputs.changed);
    if (!result) state.SkipWithError("package refused");
    findings = result->findings.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["package_bytes"] = static_cast<double>(inputs.package.size());
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_review_completion)
    ->Args({1000, 1000})
    ->Args({100000, 10000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace onsetra::bench

BENCHMARK_MAIN();
