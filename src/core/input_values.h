// The value sets of the input document, exact and case-sensitive: the
// validator tests against them, and the agent server offers them to a model
// as the enumerations of its input object.
#pragma once

#include <array>
#include <string_view>

namespace onsetra::input_values {

inline constexpr std::array<std::string_view, 3> kExecutors = {"CODEX", "WORK", "CODEX_OR_WORK"};
inline constexpr std::array<std::string_view, 3> kFactTypes = {"capability", "connection",
                                                               "constraint"};
inline constexpr std::array<std::string_view, 5> kFactStates = {
    "EXISTS", "WORKING", "PREVIOUSLY_WORKING", "NOT_PRESENT", "UNKNOWN"};

}  // namespace onsetra::input_values
