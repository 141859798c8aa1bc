// onsetra-cli: runs the package pipeline on one input document without the
// desktop shell. Exit status 0: package written; 1: refused or not written;
// 2: usage error; 3: no work required. With --check it runs every stage,
// writes nothing and answers: 0 with the classification's name, 1 refused.
// With --init it writes a starter input document: 0 written, 1 not written.
// With --review it reviews a completion report against its package: 0 no
// finding is an error, 4 one is, 1 an input unreadable or not a package.
// The process entry is the platform's (main_posix.cpp, main_windows.cpp); it
// hands over UTF-8 arguments.
//
// The heap is left as glibc sets it up. With the input read once, neither
// keeping freed memory in the heap nor transparent huge pages made a run on a
// large input faster, and huge pages made its peak a fifth larger
// (docs/performance.md).

#include "cli/tool.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "core/changed_paths.h"
#include "core/classification_names.h"
#include "core/completion_review.h"
#include "core/evidence_classifier.h"
#include "core/failure_texts.h"
#include "core/package_pipeline.h"
#include "core/review_json.h"
#include "core/starter_input.h"
#include "core/version.h"
#include "fs/standard_streams.h"
#include "fs/text_files.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoWork = 3;
constexpr int kExitReviewRejected = 4;

using onsetra::StandardStream;
using onsetra::write_standard_stream;

int fail(std::string_view message) {
  write_standard_stream(StandardStream::Error, std::string(message) + "\n");
  return kExitFailed;
}

// Writes `text`, the run's `what`, to standard output; a result that cannot be
// written there fails the run, whatever it is.
int print(std::string_view text, std::string_view what) {
  if (write_standard_stream(StandardStream::Output, text)) return 0;
  return fail("Unable to write the " + std::string(what) + " to standard output.");
}

// Established is an answer here like the others, not a reason to stop.
int check(std::string&& input) {
  const auto classification = onsetra::check_input(std::move(input));
  if (!classification) return fail(classification.error());
  return print(std::string(onsetra::classification_name(*classification)) + "\n", "classification");
}

// The starter document never replaces a file: it would replace a document
// someone may have spent an hour on.
int write_starter(const std::optional<std::string>& file) {
  if (!file || *file == "-") return print(onsetra::kStarterInput, "starter document");
  const auto written = onsetra::write_new_text_file(*file, onsetra::kStarterInput);
  if (!written) return fail("Unable to write the starter document: " + written.error());
  if (*written == onsetra::NewFile::AlreadyThere) {
    return fail("Not written: '" + *file + "' already exists, and --init never replaces a file.");
  }
  return 0;
}

// A named input: a path, or standard input for "-".
std::expected<std::string, std::string> read_named_input(const std::string& name,
                                                         std::size_t limit) {
  return name == "-" ? onsetra::read_standard_input(limit) : onsetra::read_text_file(name, limit);
}

// A review's input, its failure naming what it is.
std::expected<std::string, std::string> read_review_input(const std::string& name,
                                                          std::string_view what,
                                                          std::size_t limit) {
  auto text = read_named_input(name, limit);
  if (!text) return std::unexpected(fmt::format("Unable to read the {}: {}", what, text.error()));
  return text;
}

int review(const onsetra::CliOptions& options) {
  const auto package = read_review_input(options.input, "package", options.max_input_bytes);
  if (!package) return fail(package.error());
  const auto report = read_review_input(options.report, "report", options.max_input_bytes);
  if (!report) return fail(report.error());
  std::optional<std::vector<std::string>> changed;
  if (options.changed) {
    const auto text = read_review_input(*options.changed, "changed paths", options.max_input_bytes);
    if (!text) return fail(text.error());
    changed = onsetra::parse_changed_paths(*text);
  }

  const auto result =
      onsetra::review_completion(*package, onsetra::read_report_text(*report), changed);
  if (!result) return fail(result.error());

  const std::string text = options.json
                               ? onsetra::review_json(*result).dump(
                                     -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                                     "\n"
                               : onsetra::review_lines(*result);
  if (const int printed = print(text, "review"); printed != 0) return printed;
  return result->verdict == onsetra::ReviewVerdict::Rejected ? kExitReviewRejected : 0;
}

int run(const onsetra::CliOptions& options) {
  if (options.review) return review(options);
  auto input = read_named_input(options.input, options.max_input_bytes);
  if (!input) return fail(std::string(onsetra::kReadFailurePrefix) + input.error());
  if (options.check_only) return check(std::move(*input));

  // Handed over, the input is dropped once read, before the package is made.
  const onsetra::PipelineResult result =
      onsetra::run_pipeline(std::move(*input), options.user_override);
  if (const auto* failed = std::get_if<onsetra::Failed>(&result)) return fail(failed->message);
  if (std::holds_alternative<onsetra::NoWorkRequired>(result)) {
    write_standard_stream(StandardStream::Error,
                          "The target is already established as working: no work is required. "
                          "Run again with --continue to build the package anyway.\n");
    return kExitNoWork;
  }

  const std::string& package = std::get<onsetra::PackageReady>(result).package_text;
  if (!options.output) return print(package, "package");
  if (auto saved = onsetra::write_text_file_atomic(*options.output, package); !saved) {
    return fail(std::string(onsetra::kSaveFailurePrefix) + saved.error());
  }
  return 0;
}

int main_catching(int argc, char** argv, onsetra::SwitchStyle style) {
  const auto parsed = onsetra::parse_cli_options(argc, argv, style);
  if (!parsed) {
    write_standard_stream(StandardStream::Error, "onsetra-cli: " + parsed.error() + "\n\n" +
                                                     std::string(onsetra::kCliUsage));
    return kExitUsage;
  }
  switch (parsed->action) {
    case onsetra::CliAction::ShowHelp:
      return print(onsetra::kCliUsage, "help");
    case onsetra::CliAction::ShowVersion:
      return print("onsetra-cli " + std::string(onsetra::kVersion) + "\n", "version");
    case onsetra::CliAction::WriteStarter:
      return write_starter(parsed->starter_file);
    case onsetra::CliAction::Run:
      break;
  }
  return run(*parsed);
}

}  // namespace

// Whatever a run throws ends here as one line and a failed status, never as an
// abort: above all an input too large for the machine's memory. The lines are
// written with fprintf, which needs no memory, rather than through
// write_standard_stream, which may need some for a Windows console.
int onsetra::run_tool(int argc, char** argv, SwitchStyle style) {
  try {
    return main_catching(argc, argv, style);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n", onsetra::failure_texts::kOutOfMemory);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s%s\n", onsetra::failure_texts::kInternalErrorPrefix, error.what());
  } catch (...) {
    std::fprintf(stderr, "%s\n", onsetra::failure_texts::kInternalError);
  }
  return kExitFailed;
}
