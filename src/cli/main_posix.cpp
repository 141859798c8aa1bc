// The process entry on Linux: arguments arrive as the bytes the caller gave.
#include "cli/tool.h"

int main(int argc, char** argv) {
  return onsetra::run_tool(argc, argv, onsetra::SwitchStyle::Posix);
}
