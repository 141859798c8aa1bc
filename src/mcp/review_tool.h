// review_completion_report: the review of an executor's filled completion
// report against its package (and the files the change touched), for the
// agent that handed the package on. Reads a package_path only as input_path
// is read.
#pragma once

#include <string_view>

#include "mcp/input_access.h"
#include "mcp/json_rpc.h"

namespace onsetra::mcp {

inline constexpr std::string_view kReviewToolName = "review_completion_report";
inline constexpr std::string_view kReviewToolTitle = "Review a completion report";
inline constexpr std::string_view kReviewToolDescription =
    "Call after the executor's work: checks its filled completion report against the package "
    "and the changed files. Give package_xml or package_path, report or report_object, and "
    "changed_files (git diff --name-only). Answers a verdict, findings and the next step.";

Json review_input_schema();
Json review_output_schema();
Json review_completion_report(const Json& arguments, const InputAccess& access,
                              const ClientRoots* roots);

}  // namespace onsetra::mcp
