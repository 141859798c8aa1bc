/*
 * Looks up built-in files by exact path and derives their MIME type from the file name's ending.
 */
#include "shell/asset_set.h"

#include <algorithm>
#include <array>
#include <utility>

namespace onsetra {

const Asset* find_asset(AssetSet assets, std::string_view path) {
  const auto found =
      std::ranges::find_if(assets, [path](const Asset& asset) { return asset.path == path; });
  // Points into the caller's span, so it lives as long as the assets behind it.
  return found == assets.end() ? nullptr : &*found;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // Case matters: "/main.js" is text/javascript, "/MAIN.JS" falls through to the default.
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace onsetra
