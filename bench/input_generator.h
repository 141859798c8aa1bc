// Makes valid input documents of any size for benchmarks and load checks. The
// same options always give the same bytes, on every machine, so a figure
// measured here can be reproduced elsewhere from the options alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace onsetra::bench {

// The classification the target fact is written to produce.
enum class TargetKind { Established, RestoreConnection, NewIncrement, Uncertain };

struct GeneratorOptions {
  std::uint32_t facts = 1000;  // and as many unknowns
  std::uint64_t seed = 1;
  TargetKind target = TargetKind::NewIncrement;
};

// A valid onsetra_input document: every fact type and state appears among the
// facts (at about 150 bytes a fact, about 120 an unknown), some texts carry
// references and CDATA, and the target sits in the middle of the evidence.
std::string generate_input(const GeneratorOptions& options);

std::optional<TargetKind> parse_target_kind(std::string_view name);
std::string_view target_kind_name(TargetKind kind);

}  // namespace onsetra::bench
