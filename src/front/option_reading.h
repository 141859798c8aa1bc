// Reading the options the front ends share: "--name VALUE" or "--name=VALUE",
// and an input limit in whole MiB.
#pragma once

#include <charconv>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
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

// The value of --max-input MIB as bytes (see option_value for `i`), or the
// message both front ends give for a missing or bad number.
inline std::expected<std::size_t, std::string> max_input_value(std::string_view arg, int argc,
                                                               const char* const* argv, int& i) {
  const auto given = option_value(arg, "--max-input", argc, argv, i);
  if (!given) return std::unexpected("--max-input needs a number of MiB");
  const auto limit = parse_mebibytes(*given);
  if (!limit) {
    return std::unexpected("--max-input takes a whole number of MiB from 1 to " +
                           std::to_string(kLargestInputLimit >> 20) + ", not '" +
                           std::string(*given) + "'");
  }
  return *limit;
}

}  // namespace onsetra
