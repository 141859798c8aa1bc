// The one form every system error takes in a message, on every platform:
// "{message} (os error {code})", the system's own words and its number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace onsetra {

// "No such file or directory (os error 2)". `code` is the system's number: an
// errno value, or a Windows error code.
std::string describe_os_error(std::string_view message, std::int64_t code);

// The same for an error the standard library reports.
inline std::string describe_os_error(const std::error_code& error) {
  return describe_os_error(error.message(), error.value());
}

}  // namespace onsetra
