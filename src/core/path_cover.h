// Paths as the review compares them: `./` in front and `/` at the end
// removed, a folder covering the paths under it at a `/` boundary. Which of
// many folders covers each of many paths is found in one sorted sweep, never
// by trying every path against every folder.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace onsetra {

// Without `./` in front and `/` at the end; "." and "./" become "", the folder
// that covers every path.
std::string_view normalized_path(std::string_view path);

// Whether a location names a path: trimmed, it holds no white space and is
// not a URL.
bool is_path_location(std::string_view location);

// Whether `folder` is `path` or a folder above it (both normalized).
bool covers(std::string_view folder, std::string_view path);

inline constexpr std::size_t kNoCover = static_cast<std::size_t>(-1);

// For each of `paths`, the index in `folders` of the most specific folder that
// covers it, or kNoCover. Of equal folders the first is given. Both normalized.
// O((n + m) log(n + m)) comparisons.
std::vector<std::size_t> nearest_covers(std::span<const std::string_view> folders,
                                        std::span<const std::string_view> paths);

// Whether any of `paths` (sorted by `path_order`) is `folder` or lies under it.
bool covers_any(std::span<const std::string_view> sorted_paths, std::string_view folder);

// The order in which a folder's paths follow it directly: `/` sorts before
// every other byte.
bool path_order(std::string_view left, std::string_view right);

}  // namespace onsetra
