// Where the agent server may read a file a path argument names (`input_path`)
// from: the folders the user allowed when starting it (its working directory
// unless told otherwise), narrowed to the client's roots when the client lists
// any. The file is opened first and judged by the real path the system gives
// the open file, which is then the file read: no link, `..` or swap between a
// check and a read leads out of an allowed folder. Only a regular file is
// read, so a FIFO, a terminal or the server's own protocol stream never is.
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

// A path argument a tool reads a file from, as the model is told of it.
struct FileArgument {
  std::string_view name;     // input_path
  std::string_view instead;  // what the model may give instead: the document as input_xml
};
inline constexpr FileArgument kInputPathArgument{"input_path", "the document as input_xml"};
inline constexpr FileArgument kPackagePathArgument{"package_path", "the package as package_xml"};

// The most roots a client may list; a longer list names no folder at all.
inline constexpr std::size_t kMostClientRoots = 4096;

// The canonical form of a folder the user allows, or why it cannot be one.
std::expected<std::filesystem::path, std::string> canonical_folder(const std::string& folder);

// The local path a `file:` URI names (file:///abs, file://localhost/abs or
// file:/abs), or nothing for another scheme, a remote host or a malformed
// escape.
std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri);

// Whether `path` is `folder` or lies inside it; both canonical.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The folders both sets allow: each folder of one that lies within a folder
// of the other, sorted, none within another.
std::vector<std::filesystem::path> common_folders(const std::vector<std::filesystem::path>& one,
                                                  const std::vector<std::filesystem::path>& other);

// Works out once, when the client's roots arrive, the folders its calls may
// read in (roots.folders): the allowed folders, each narrowed to the local
// folders the roots name, sorted and none within another. An empty list
// narrows nothing; a list longer than kMostClientRoots is a failure.
void settle_roots(ClientRoots& roots, const InputAccess& access);

// The text of the regular file at absolute `path` (UTF-8), named by
// `argument`, when the file opened lies within a folder the access allows,
// shared with the client's roots when `roots` is given; else the refusal,
// worded for the model.
std::expected<std::string, std::string> read_allowed_file(const std::string& path,
                                                          const FileArgument& argument,
                                                          const InputAccess& access,
                                                          const ClientRoots* roots);

// read_allowed_file for input_path.
std::expected<std::string, std::string> read_input_path(const std::string& path,
                                                        const InputAccess& access,
                                                        const ClientRoots* roots);

// UTF-8 text to a path and back, on every system (a std::string path would be
// read in the local code page on Windows).
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

}  // namespace onsetra::mcp
