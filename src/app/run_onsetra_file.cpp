// Lets the user pick an input document, runs the pipeline on it and asks before
// building a package for a target that is already established. The file is read
// once; a second pipeline run after Yes reuses that same text.
#include <string>
#include <variant>

#include "app/commands.h"
#include "app/file_system.h"
#include "core/package_pipeline.h"
#include "core/recommendation_texts.h"
#include "fs/text_files.h"
#include "shell/dialog_service.h"

namespace onsetra {
namespace {

constexpr const char* kRecommendationTitle = "Onsetra Recommendation";
// Asked below the explanation that no work is required.
constexpr std::string_view kContinueQuestion = "Do you want to continue anyway?";

CommandAnswer answer_for(const PipelineResult& result) {
  if (const auto* ready = std::get_if<PackageReady>(&result)) return ready->package_text;
  if (const auto* failed = std::get_if<Failed>(&result)) return std::unexpected(failed->message);
  return std::string("NO_WORK_REQUIRED");
}

}  // namespace

CommandAnswer run_onsetra_file(DialogService& dialogs, FileSystem& files) {
  const auto picked = dialogs.pick_file_to_open({FileFilter{"Onsetra XML", {"xml"}}});
  if (!picked) return std::string("CANCELLED");
  const auto* local = std::get_if<LocalPath>(&*picked);
  if (local == nullptr) return std::unexpected("The selected input is not a local file path.");

  auto input = files.read_text(local->path);
  if (!input) return std::unexpected(std::string(kReadFailurePrefix) + input.error());

  const PipelineResult first = run_pipeline(*input, false);
  if (!std::holds_alternative<NoWorkRequired>(first)) return answer_for(first);

  // Any way of closing the recommendation other than Yes keeps the no-work answer.
  const std::string recommendation = std::string(recommendation_texts::kNoWorkExplanation) +
                                     "\n\n" + std::string(kContinueQuestion);
  if (!dialogs.ask_yes_no(kRecommendationTitle, recommendation)) {
    return std::string("NO_WORK_REQUIRED");
  }
  return answer_for(run_pipeline(std::move(*input), true));
}

}  // namespace onsetra
