// Helpers for comparing command answers: `shown` turns an answer into a text so
// that a failed check prints the texts instead of the bytes of std::expected.
#pragma once

#include <string>

#include "app/commands.h"

namespace onsetra::testing {

inline CommandAnswer error(std::string text) {
  return std::unexpected(std::move(text));
}

inline std::string shown(const CommandAnswer& answer) {
  return answer ? "answer: " + *answer : "error: " + answer.error();
}

}  // namespace onsetra::testing
