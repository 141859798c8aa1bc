// The desktop program's entry. It takes no arguments; everything it needs is
// built in.
#include <cstdio>

#include "app/lib.h"

int main() {
  if (const auto ran = onsetra::run_application(); !ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}
