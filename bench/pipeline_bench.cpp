// Throughput of the whole pipeline and of each stage on generated documents of
// 10 to 100,000 facts (and as many unknowns). Bytes per second are input bytes,
// but package bytes for the serializer. Each stage runs on a tree read once
// beforehand, as the pipeline runs them, so its figure leaves the reading out.
#include <benchmark/benchmark.h>

#include <string>

#include "core/evidence_classifier.h"
#include "core/input_validator.h"
#include "core/package_builder.h"
#include "core/package_pipeline.h"
#include "core/package_serializer.h"
#include "core/scope_reducer.h"
#include "core/xml_reader.h"
#include "input_generator.h"

namespace onsetra::bench {
namespace {

constexpr std::uint64_t kSeed = 20240601;

std::string input_for(const benchmark::State& state, TargetKind target = TargetKind::NewIncrement) {
  return generate_input({static_cast<std::uint32_t>(state.range(0)), kSeed, target});
}

void count_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["doc_bytes"] = static_cast<double>(bytes);
}

// Every classification is run with the override on, so each one builds and
// writes its own package; the established run without it stops at the decision.
void BM_run_pipeline(benchmark::State& state) {
  const auto target = static_cast<TargetKind>(state.range(1));
  const std::string input = input_for(state, target);
  const bool user_override = state.range(2) != 0;
  for (auto _ : state) {
    // Each run is handed a text of its own, as the tool hands over the text it
    // read; making the copy is no part of the run.
    state.PauseTiming();
    std::string text = input;
    state.ResumeTiming();
    PipelineResult result = run_pipeline(std::move(text), user_override);
    if (std::holds_alternative<Failed>(result)) state.SkipWithError("pipeline failed");
    benchmark::DoNotOptimize(result);
  }
  count_bytes(state, input.size());
  state.SetLabel(std::string(target_kind_name(target)) + (user_override ? "" : ", no override"));
}

void BM_read_xml(benchmark::State& state) {
  const std::string input = input_for(state);
  for (auto _ : state) {
    auto document = xml::read_xml(input);
    if (!document) state.SkipWithError("not read");
    benchmark::DoNotOptimize(document);
  }
  count_bytes(state, input.size());
}

// Times `stage`, counting `input_bytes` for each run.
template <class Stage>
void time_stage(benchmark::State& state, std::size_t input_bytes, Stage stage) {
  for (auto _ : state) {
    auto result = stage();
    if (!result) state.SkipWithError("stage failed");
    benchmark::DoNotOptimize(result);
  }
  count_bytes(state, input_bytes);
}

// A stage on a tree read once beforehand: the stage's own work, without the
// reading.
template <class Stage>
void run_on_document(benchmark::State& state, TargetKind target, Stage stage) {
  const std::string input = input_for(state, target);
  const auto document = xml::read_xml(input);
  if (!document) return state.SkipWithError("not read");
  time_stage(state, input.size(), [&] { return stage(*document); });
}

void BM_validate_input(benchmark::State& state) {
  run_on_document(state, TargetKind::NewIncrement,
                  [](const xml::XmlDocument& document) { return validate_input(document); });
}

void BM_classify_evidence(benchmark::State& state) {
  run_on_document(state, TargetKind::NewIncrement,
                  [](const xml::XmlDocument& document) { return classify_evidence(document); });
}

void BM_reduce_scope(benchmark::State& state) {
  run_on_document(state, TargetKind::NewIncrement,
                  [](const xml::XmlDocument& document) { return reduce_scope(document); });
}

// The package stages on the scope the pipeline reduces before them, worked
// out once from the tree.
void BM_build_package(benchmark::State& state) {
  const std::string input = input_for(state, TargetKind::Uncertain);
  const auto document = xml::read_xml(input);
  if (!document) return state.SkipWithError("not read");
  const auto scope = reduce_scope(*document);
  if (!scope) return state.SkipWithError("no scope");
  time_stage(state, input.size(),
             [&] { return build_package(*document, EvidenceClassification::Uncertain, *scope); });
}

void BM_serialize_package(benchmark::State& state) {
  const std::string input = input_for(state, TargetKind::Uncertain);
  const auto document = xml::read_xml(input);
  if (!document) return state.SkipWithError("not read");
  const auto scope = reduce_scope(*document);
  if (!scope) return state.SkipWithError("no scope");
  const auto package = build_package(*document, EvidenceClassification::Uncertain, *scope);
  if (!package) return state.SkipWithError("not built");
  std::size_t written = 0;
  for (auto _ : state) {
    auto text = serialize_package(*package);
    if (!text) return state.SkipWithError("not written");
    written = text->size();
    benchmark::DoNotOptimize(text);
  }
  count_bytes(state, written);
}

void sizes(benchmark::internal::Benchmark* bench) {
  bench->RangeMultiplier(10)->Range(10, 100'000)->Unit(benchmark::kMillisecond);
}

void sizes_and_targets(benchmark::internal::Benchmark* bench) {
  for (std::int64_t facts : {10, 1'000, 10'000, 100'000}) {
    for (std::int64_t target = 0; target < 4; ++target) bench->Args({facts, target, 1});
    bench->Args({facts, static_cast<std::int64_t>(TargetKind::Established), 0});
  }
  bench->ArgNames({"facts", "target", "override"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_run_pipeline)->Apply(sizes_and_targets);
BENCHMARK(BM_read_xml)->Apply(sizes);
BENCHMARK(BM_validate_input)->Apply(sizes);
BENCHMARK(BM_classify_evidence)->Apply(sizes);
BENCHMARK(BM_reduce_scope)->Apply(sizes);
BENCHMARK(BM_build_package)->Apply(sizes);
BENCHMARK(BM_serialize_package)->Apply(sizes);

}  // namespace
}  // namespace onsetra::bench

BENCHMARK_MAIN();
