// The command-line tool behind each platform's process entry.
#pragma once

#include "cli/options.h"

namespace onsetra {

// Runs onsetra-cli with `argv` in UTF-8 and returns the process's exit status.
int run_tool(int argc, char** argv, SwitchStyle style);

}  // namespace onsetra
