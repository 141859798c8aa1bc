// What the program says when the target is already established: the desktop
// recommendation dialog shows it above its question whether to go on, and the
// agent server gives it as the tool's answer.
#pragma once

#include <string_view>

namespace onsetra::recommendation_texts {

inline constexpr std::string_view kNoWorkExplanation =
    "Onsetra determined that Work/Codex execution is not required.\n\n"
    "The target capability is already established as working.";

}  // namespace onsetra::recommendation_texts
