// onsetra-cli: runs the package pipeline on one input document without the
// desktop shell. Exit status 0: package written; 1: refused or not written;
// 2: usage error; 3: no work required.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/options.h"
#include "core/package_pipeline.h"
#include "fs/text_files.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoWork = 3;

void write_stream(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int fail(std::string_view message) {
  write_stream(stderr, std::string(message) + "\n");
  return kExitFailed;
}

int run(const onsetra::CliOptions& options) {
  auto input = options.input == "-" ? onsetra::read_text_from_fd(STDIN_FILENO)
                                    : onsetra::read_text_file(options.input);
  if (!input) return fail("Unable to read Onsetra input: " + input.error());

  const onsetra::PipelineResult result = onsetra::run_pipeline(*input, options.user_override);
  if (const auto* failed = std::get_if<onsetra::Failed>(&result)) return fail(failed->message);
  if (std::holds_alternative<onsetra::NoWorkRequired>(result)) {
    write_stream(stderr,
                 "The target is already established as working: no work is required. "
                 "Run again with --continue to build the package anyway.\n");
    return kExitNoWork;
  }

  const std::string& package = std::get<onsetra::PackageReady>(result).package_text;
  if (!options.output) {
    write_stream(stdout, package);
    return std::ferror(stdout) ? fail("Unable to write the package to standard output.") : 0;
  }
  if (auto saved = onsetra::write_text_file_atomic(*options.output, package); !saved) {
    return fail("Unable to save Onsetra package: " + saved.error());
  }
  return 0;
}

}  // namespace

// The pipeline's stages each build and drop a tree of about the input's size.
// Keeping freed memory in the heap (instead of handing large blocks back to
// the system at once) lets each stage reuse the pages the last one touched,
// which saves a page fault per 4 KiB of tree.
static void keep_freed_memory_for_reuse() {
  constexpr int kOneGiB = 1 << 30;
  mallopt(M_MMAP_THRESHOLD, kOneGiB);
  mallopt(M_TRIM_THRESHOLD, kOneGiB);
}

// A run of the pipeline uses up to about four times its input in heap. That
// much heap is grown once and marked for transparent huge pages, so the run
// takes one page fault per 2 MiB instead of one per 4 KiB; the heap is only
// reserved here, and a page costs memory once the run writes to it.
static void prepare_heap_for(const std::string& input_path) {
  struct stat info {};
  if (input_path == "-" || ::stat(input_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return;
  }
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  constexpr std::size_t kLargestBlock = std::size_t{768} << 20;
  const std::size_t bytes =
      std::min(kLargestBlock, static_cast<std::size_t>(info.st_size) * 8 + kHugePage * 8);
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto first = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (first + bytes) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  std::free(block);
}

int main(int argc, char** argv) {
  keep_freed_memory_for_reuse();
  const auto parsed = onsetra::parse_cli_options(argc, argv);
  if (!parsed) {
    write_stream(stderr,
                 "onsetra-cli: " + parsed.error() + "\n\n" + std::string(onsetra::kCliUsage));
    return kExitUsage;
  }
  switch (parsed->action) {
    case onsetra::CliAction::ShowHelp:
      write_stream(stdout, onsetra::kCliUsage);
      return 0;
    case onsetra::CliAction::ShowVersion:
      write_stream(stdout, "onsetra-cli 1.0.0\n");
      return 0;
    case onsetra::CliAction::Run:
      break;
  }
  prepare_heap_for(parsed->input);
  return run(*parsed);
}
