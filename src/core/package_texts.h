// Every fixed sentence of a package: the texts all packages share, and those
// the classification chooses. "{}" is filled in by the builder.
#pragma once

#include <string_view>

namespace onsetra::package_texts {

// The person's intent, then the requested change.
inline constexpr std::string_view kObjective = "{}\nRequested change: {}";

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

// The classification's verification, then this.
inline constexpr std::string_view kAcceptance =
    "{}\n"
    "If verification requires unavailable hardware, credentials, human judgment, physical "
    "testing, or another capability unavailable to the executor, report that verification as "
    "pending external/user verification. Do not treat it as execution failure.";

// Per classification: what the package allows (filled with the requested
// change or the target fact's id), its one unit of work (filled with the
// requested change) and the verification its acceptance opens with.
namespace established {
inline constexpr std::string_view kAllowedScope =
    "Perform only the explicitly authorized requested change: {}";
inline constexpr std::string_view kWorkUnit =
    "Execute only the requested change: {}. Do not rebuild functionality established as "
    "existing.";
inline constexpr std::string_view kVerification =
    "Verify the requested change without altering established existing functionality.";
}  // namespace established

namespace restore_connection {
inline constexpr std::string_view kAllowedScope =
    "Restore only the connection identified by target fact {}.";
inline constexpr std::string_view kWorkUnit =
    "Restore the connection required by: {} Reuse existing capabilities and components; do not "
    "rebuild them.";
inline constexpr std::string_view kVerification =
    "Verify that the connection is restored and that existing capability remains preserved.";
}  // namespace restore_connection

namespace new_increment {
inline constexpr std::string_view kAllowedScope =
    "Implement only the capability identified by target fact {}.";
inline constexpr std::string_view kWorkUnit = "Create the minimum new increment required by: {}";
inline constexpr std::string_view kVerification =
    "Verify that the requested increment is present and functional without adjacent changes.";
}  // namespace new_increment

namespace uncertain {
inline constexpr std::string_view kAllowedScope =
    "Inspect only what is necessary to resolve the state of target fact {}.";
// The known unknowns' lines, or kNoKnownUnknowns, stand between kWorkUnit
// and kWorkUnitEnd.
inline constexpr std::string_view kWorkUnit =
    "Resolve the uncertainty required by: {}\n"
    "Known unknowns:\n";
inline constexpr std::string_view kNoKnownUnknowns = "No additional known unknowns were provided.";
inline constexpr std::string_view kWorkUnitEnd =
    "\nDo not implement changes while the target state remains unknown.";
inline constexpr std::string_view kVerification =
    "Resolve the target uncertainty through verifiable evidence before implementation.";
}  // namespace uncertain

}  // namespace onsetra::package_texts
