// The fixed texts of every package and the texts chosen by classification.
#pragma once

#include <string_view>

namespace onsetra::package_texts {

inline constexpr std::string_view kForbiddenScope =
    "Do not redesign, refactor, modernize, clean up, replace, or modify functionality outside "
    "the allowed scope.\n"
    "Do not rebuild capabilities established as existing.\n"
    "Do not infer missing requirements or expand the requested work.";

inline constexpr std::string_view kStopConditions =
    "STOP immediately if:\n"
    "- a new problem outside the authorized work unit is discovered;\n"
    "- completing the task requires scope expansion;\n"
    "- required information cannot be established through authorized inspection;\n"
    "- a required change would modify protected or existing functionality outside scope.\n"
    "Report the blocker instead of continuing.";

inline constexpr std::string_view kCompletionReport =
    "STATUS: PASS | STOP | FAIL\n"
    "CHANGED:\n"
    "VERIFIED:\n"
    "BLOCKER:";

inline constexpr std::string_view kPendingVerification =
    "If verification requires unavailable hardware, credentials, human judgment, physical "
    "testing, or another capability unavailable to the executor, report that verification as "
    "pending external/user verification. Do not treat it as execution failure.";

inline constexpr std::string_view kNoKnownUnknowns = "No additional known unknowns were provided.";

}  // namespace onsetra::package_texts
