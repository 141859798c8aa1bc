// Files built into the executable and served to the web view from memory. The
// bytes are static data of the program; nothing is read from disk.
#pragma once

#include <span>
#include <string_view>

namespace onsetra {

struct Asset {
  std::string_view path;   // absolute within the set, e.g. "/main.js"
  std::string_view bytes;  // may hold any byte, NUL included
};

using AssetSet = std::span<const Asset>;

const Asset* find_asset(AssetSet assets, std::string_view path);

// The MIME type a web view needs for an asset. Module scripts are refused
// unless served as JavaScript, so the type comes from the name, never from
// sniffing the content.
std::string_view mime_type_for(std::string_view path);

}  // namespace onsetra
