// The desktop program's entry. It takes no arguments; everything it needs is
// built in.
#include <cstdio>
#include <exception>

#include "app/lib.h"

int main() {
  try {
    if (const auto ran = onsetra::run_application(); !ran) {
      std::fprintf(stderr, "%s\n", ran.error().c_str());
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    // Commands answer their own failures; this is for start-up itself.
    std::fprintf(stderr, "error while running Onsetra application: %s\n", error.what());
  } catch (...) {
    std::fputs("error while running Onsetra application\n", stderr);
  }
  return 1;
}
