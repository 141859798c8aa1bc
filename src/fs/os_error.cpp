/*
 * Puts the caller's message before its number, looking up neither itself.
 */
#include "fs/os_error.h"

#include <fmt/format.h>

namespace onsetra {

std::string describe_os_error(std::string_view message, std::int64_t code) {
  return fmt::format("{} (os error {})", message, code);
}

}  // namespace onsetra
