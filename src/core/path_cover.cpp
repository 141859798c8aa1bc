/*
 * Decides which folder covers which path by comparing text alone, without touching the file
 * system. The comparisons work byte by byte, so they expect text that has been through
 * normalized_path. path_order puts a folder right before whatever lies beneath it, and both
 * searches rest on that: nearest_covers walks one sorted list with a stack, while covers_any looks
 * at a single neighbour.
 */
#include "core/path_cover.h"

#include <algorithm>

#include "plain_text.h"

namespace onsetra {
namespace {

int order_key(char c) {
  // The +1 leaves key 0 to `/` alone. In plain byte order `a-b` would fall between `a` and `a/b`,
  // and the sweep would close `a` too early.
  return c == '/' ? 0 : static_cast<unsigned char>(c) + 1;
}

}  // namespace

std::string_view normalized_path(std::string_view path) {
  while (path.starts_with("./")) {
    // The slash loop that follows turns `.//src` into `src`, not into the absolute `/src`.
    path.remove_prefix(2);
    while (path.starts_with('/')) path.remove_prefix(1);
  }
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (path == ".") return {};
  return path;
}

bool is_path_location(std::string_view location) {
  location = trim_text(location);
  if (location.empty() || location.find("://") != std::string_view::npos) return false;
  return std::ranges::none_of(location, [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
}

bool covers(std::string_view folder, std::string_view path) {
  if (folder.empty() || folder == path) return true;
  if (folder == "/") return path.starts_with('/');
  // The size test keeps the index in range. `src` covers `src/a` but not `srcs`.
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool path_order(std::string_view left, std::string_view right) {
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (left[i] != right[i]) return order_key(left[i]) < order_key(right[i]);
  }
  return left.size() < right.size();
}

std::vector<std::size_t> nearest_covers(std::span<const std::string_view> folders,
                                        std::span<const std::string_view> paths) {
  // In path order a folder's paths follow it directly, so a stack of the
  // folders open at each point holds, at its top, the nearest cover.
  struct Entry {
    std::string_view text;
    std::size_t index;
    bool is_folder;
  };
  std::vector<Entry> entries;
  entries.reserve(folders.size() + paths.size());
  for (std::size_t i = 0; i < folders.size(); ++i) entries.push_back({folders[i], i, true});
  for (std::size_t i = 0; i < paths.size(); ++i) entries.push_back({paths[i], i, false});
  std::ranges::stable_sort(entries, [](const Entry& left, const Entry& right) {
    // A folder goes ahead of an equal path, so it is already open when that path looks for its
    // cover.
    if (left.text == right.text) return left.is_folder && !right.is_folder;
    return path_order(left.text, right.text);
  });

  std::vector<std::size_t> nearest(paths.size(), kNoCover);
  std::vector<const Entry*> open;
  for (const Entry& entry : entries) {
    while (!open.empty() && !covers(open.back()->text, entry.text)) open.pop_back();
    if (!entry.is_folder) {
      if (!open.empty()) nearest[entry.index] = open.back()->index;
      continue;
    }
    // Of equal folders the first stays on top.
    if (open.empty() || open.back()->text != entry.text) open.push_back(&entry);
  }
  return nearest;
}

bool covers_any(std::span<const std::string_view> sorted_paths, std::string_view folder) {
  // If anything lies at or under `folder`, the first path not ordered before it does too, so one
  // probe settles it.
  const auto first = std::ranges::lower_bound(sorted_paths, folder, path_order);
  return first != sorted_paths.end() && covers(folder, *first);
}

}  // namespace onsetra
