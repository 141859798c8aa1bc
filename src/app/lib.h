// The program's start-up: sets up the shell with its services and the two
// commands, builds the application from its fixed configuration and runs it
// until the window is closed.
#pragma once

#include <expected>
#include <string>

namespace onsetra {

// Returns once the window has been closed; an error names the cause, and the
// caller words it as the message for standard error.
std::expected<void, std::string> run_application();

}  // namespace onsetra
