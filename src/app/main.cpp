// The desktop program's entry. It takes no arguments; everything it needs is
// built in.
#include <cstdio>
#include <exception>

#include "app/lib.h"

namespace {

// Every failure to start or run the window is reported under this heading.
constexpr const char* failure_heading = "error while running Onsetra application";

}  // namespace

int main() {
  try {
    if (const auto ran = onsetra::run_application(); !ran) {
      std::fprintf(stderr, "%s: %s\n", failure_heading, ran.error().c_str());
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    // Commands answer their own failures; this is for start-up itself.
    std::fprintf(stderr, "%s: %s\n", failure_heading, error.what());
  } catch (...) {
    std::fprintf(stderr, "%s\n", failure_heading);
  }
  return 1;
}
