// The last guard of a backend's command bridge: whatever a command handler
// throws is answered, never let through to the platform's C or COM callbacks,
// and in the application's words, never the shell's.
#pragma once

#include <exception>
#include <string>

#include "shell/webview_shell.h"

namespace onsetra {

// The error text for the exception being handled; only from a catch block.
// Should describing fail as well (no memory left even for the text), the
// answer is an empty text: the shell adds no words of its own.
inline std::string describe_current_failure(const FailureDescriber& describe) noexcept {
  try {
    return describe(std::current_exception());
  } catch (...) {
    return {};
  }
}

}  // namespace onsetra
