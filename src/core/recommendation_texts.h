// What the program says when the target is already established: the desktop
// recommendation dialog asks the person whether to go on, and the agent server
// gives the same explanation without the question.
#pragma once

#include <string_view>

namespace onsetra::recommendation_texts {

inline constexpr std::string_view kNoWorkExplanation =
    "Onsetra determined that Work/Codex execution is not required.\n\n"
    "The target capability is already established as working.";

inline constexpr std::string_view kContinueQuestion = "Do you want to continue anyway?";

}  // namespace onsetra::recommendation_texts
