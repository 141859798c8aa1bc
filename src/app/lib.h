// The program's start-up: sets up the shell with its services and the two
// commands, builds the application from its fixed configuration and runs it
// until the window is closed.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace onsetra {

// Returns once the window has been closed; an error names the cause, and the
// caller words it as the message for standard error. When the program has to
// end at once instead (the display gone), `report_fatal_error` is told the
// cause first and the process then ends with status 1.
std::expected<void, std::string> run_application(
    std::function<void(std::string_view cause)> report_fatal_error);

}  // namespace onsetra
