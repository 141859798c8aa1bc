// Reading the options the front ends share: "--name VALUE" or "--name=VALUE",
// and an input limit in whole MiB.
#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>

#include "fs/text_files.h"

namespace onsetra {

// The limit in whole MiB, from 1 up to what the XML reader accepts.
inline std::optional<std::size_t> parse_mebibytes(std::string_view text) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::size_t mebibytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mebibytes);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (mebibytes == 0 || mebibytes > kLargestInputLimit / kMiB) return std::nullopt;
  return mebibytes * kMiB;
}

// Whether `arg` is the option `name` (or its short form), alone or as
// "name=VALUE".
inline bool is_option(std::string_view arg, std::string_view name,
                      std::string_view short_name = {}) {
  if (arg == name || (!short_name.empty() && arg == short_name)) return true;
  return arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=';
}

// The value of an option that takes one: after its '=', or else the next
// argument, which it then consumes; nothing when no argument is left.
inline std::optional<std::string_view> option_value(std::string_view arg, std::string_view name,
                                                    int argc, const char* const* argv, int& i) {
  if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
  if (i + 1 < argc) return argv[++i];
  return std::nullopt;
}

}  // namespace onsetra
