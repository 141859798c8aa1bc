// The desktop program's entry. It takes no arguments; everything it needs is
// built in.
#include <cstdio>
#include <exception>
#include <string_view>

#include "app/lib.h"

namespace {

// Every failure to start or run the window is reported under this heading.
constexpr const char* kFailureHeading = "error while running Onsetra application";

// One line on standard error, whether the window could not start or the
// display went away under it.
void report_failure(std::string_view cause) {
  std::fprintf(stderr, "%s: %.*s\n", kFailureHeading, static_cast<int>(cause.size()), cause.data());
}

}  // namespace

int main() {
  try {
    if (const auto ran = onsetra::run_application(report_failure); !ran) {
      report_failure(ran.error());
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    // Commands answer their own failures; this is for start-up itself.
    std::fprintf(stderr, "%s: %s\n", kFailureHeading, error.what());
  } catch (...) {
    std::fprintf(stderr, "%s\n", kFailureHeading);
  }
  return 1;
}
