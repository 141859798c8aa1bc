// Where the agent server may read an `input_path` from: the folders the user
// allowed when starting it (its working directory unless told otherwise),
// narrowed to the client's roots when the client keeps any. Paths are compared
// once symbolic links and `..` are resolved, so neither leads out of an
// allowed folder; and only a regular file is read, so a FIFO, a terminal or
// the server's own protocol stream never is.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/mcp_session.h"

namespace onsetra::mcp {

// Documents are a few kilobytes; this keeps any one call small.
inline constexpr std::size_t kDefaultServerInputLimit = std::size_t{16} << 20;

struct InputAccess {
  std::vector<std::filesystem::path> allowed_folders;  // each canonical
  std::size_t max_input_bytes = kDefaultServerInputLimit;
};

// The canonical form of a folder the user allows, or why it cannot be one.
std::expected<std::filesystem::path, std::string> canonical_folder(const std::string& folder);

// The local path a `file:` URI names, or nothing for another scheme, a remote
// host or a malformed escape.
std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri);

// Whether `path` is `folder` or lies inside it; both canonical.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The folders both sets allow: each folder of one that lies within a folder
// of the other, sorted, none within another.
std::vector<std::filesystem::path> common_folders(const std::vector<std::filesystem::path>& one,
                                                  const std::vector<std::filesystem::path>& other);

// The text of the regular file at absolute `path` (UTF-8) when it lies within
// a folder the access allows, shared with the client's roots when `roots` is
// given; else the refusal, worded for the model.
std::expected<std::string, std::string> read_input_path(const std::string& path,
                                                        const InputAccess& access,
                                                        const ClientRoots* roots);

// UTF-8 text to a path and back, on every system (a std::string path would be
// read in the local code page on Windows).
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

}  // namespace onsetra::mcp
