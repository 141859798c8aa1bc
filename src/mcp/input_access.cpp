/*
 * Decides which folders a tool call may read from, and refuses a file whose real path lies
 * elsewhere. Folder lists pass through `outermost`, which leaves them sorted with none inside
 * another; `lies_within_any` relies on that order to test a single candidate. `settle_roots`
 * computes the list once and keeps it in the client's roots, and `read_allowed_file` uses that
 * list or works one out for the call. It then hands `read_opened_regular_file` a check on the
 * opened file's real path. Paths are compared name by name, not as text.
 */
#include "mcp/input_access.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <span>
#include <system_error>

#include "fs/os_error.h"
#include "fs/text_files.h"

namespace onsetra::mcp {
namespace {

namespace fs = std::filesystem;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so a decoded percent sign is not decoded again: "%2541" gives "%41". One
// malformed escape rejects the whole text.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // Two characters must follow the percent sign: "%4" stops here (0 + 2 >= 2), while "%41" goes
    // on (2 < 3).
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // A NUL would cut the path short when it is handed to the system.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

// At most this many folders are named in a refusal.
constexpr std::size_t kMostFoldersNamed = 8;

std::string list_folders(std::span<const fs::path> folders) {
  if (folders.empty()) return "none";
  std::string list;
  for (const fs::path& folder : folders.first(std::min(folders.size(), kMostFoldersNamed))) {
    if (!list.empty()) list += ", ";
    list += utf8_of(folder);
  }
  if (folders.size() > kMostFoldersNamed) {
    list += fmt::format(" and {} more", folders.size() - kMostFoldersNamed);
  }
  return list;
}

// Only `text` is folded, so `lower` must already be in lower case. The cast matters because
// `std::tolower` is undefined for negative char values.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return std::ranges::equal(
      text, lower, [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// `folders` sorted, with each folder that lies within another (or repeats
// it) dropped. Paths sort by their names in turn, so whatever lies within a
// folder comes right after it: one sweep finds it, without comparing every
// pair.
std::vector<fs::path> outermost(std::vector<fs::path> folders) {
  // Sorting by names puts /a/b straight after /a and before /a-b; sorted as plain text, /a-b would
  // come between them and the comparison with the last kept folder alone would not be enough.
  std::ranges::sort(folders);
  std::vector<fs::path> kept;
  for (fs::path& folder : folders) {
    if (kept.empty() || !is_within(folder, kept.back())) kept.push_back(std::move(folder));
  }
  return kept;
}

// Whether `path` lies within one of `folders`, sorted with none within
// another: only the last folder not after the path can hold it.
bool lies_within_any(const fs::path& path, std::span<const fs::path> folders) {
  // With folders /a and /c, the path /a/x gets /c here, so /a is the one tested. A path equal to a
  // folder also lands just past it and counts as within. If the result is the beginning, the list
  // is empty or each folder sorts after the path.
  const auto after = std::ranges::upper_bound(folders, path);
  return after != folders.begin() && is_within(path, *std::prev(after));
}

// The allowed folders narrowed to the local folders `uris` name; all of them
// when no URI is listed.
std::vector<fs::path> narrowed_folders(const InputAccess& access,
                                       const std::vector<std::string>& uris) {
  if (uris.empty()) return outermost(access.allowed_folders);
  std::vector<fs::path> root_folders;
  for (const std::string& uri : uris) {
    const auto local = path_of_file_uri(uri);
    std::error_code error;
    // A URI that is not local or cannot be resolved is skipped. If that happens to each of them,
    // `root_folders` stays empty and the result is no folder, not the full allowed list.
    if (local) {
      fs::path canonical = fs::weakly_canonical(*local, error);
      if (!error) root_folders.push_back(std::move(canonical));
    }
  }
  return common_folders(access.allowed_folders, root_folders);
}

}  // namespace

fs::path path_from_utf8(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::expected<fs::path, std::string> canonical_folder(const std::string& folder) {
  std::error_code error;
  fs::path canonical = fs::canonical(path_from_utf8(folder), error);
  if (error) return std::unexpected(describe_os_error(error));
  // The overload taking `error` returns false when the lookup fails, so that case is refused too.
  if (!fs::is_directory(canonical, error)) return std::unexpected("not a folder");
  return canonical;
}

std::optional<fs::path> path_of_file_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file:";
  if (uri.size() < kScheme.size() ||
      !equals_ignoring_case(uri.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  std::string_view path = uri.substr(kScheme.size());
  // file://host/path names its host; file:/path none.
  if (path.starts_with("//")) {
    path.remove_prefix(2);
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = path.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    path.remove_prefix(slash);
  }
  if (!path.starts_with('/')) return std::nullopt;
  // Cut before decoding, so an escaped "%3F" or "%23" remains part of the file name.
  path = path.substr(0, path.find_first_of("?#"));
  auto decoded = percent_decoded(path);
  if (!decoded) return std::nullopt;
#ifdef _WIN32
  // file:///C:/folder names C:/folder.
  if (decoded->size() >= 3 && (*decoded)[0] == '/' && (*decoded)[2] == ':') decoded->erase(0, 1);
#endif
  fs::path local = path_from_utf8(*decoded);
  if (!local.is_absolute()) return std::nullopt;
  return local;
}

bool is_within(const fs::path& path, const fs::path& folder) {
  // Stops at the first differing name or at the end of the shorter path. Reaching the end of
  // `folder` means all its names matched: /a/b holds /a/b and /a/b/c, but not /a/bc.
  const auto [in_folder, in_path] =
      std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return in_folder == folder.end();
}

std::vector<fs::path> common_folders(const std::vector<fs::path>& one,
                                     const std::vector<fs::path>& other) {
  std::vector<fs::path> common;
  for (const fs::path& a : one) {
    for (const fs::path& b : other) {
      // The inner folder of each nested pair is kept: /w against /w/a and /x gives /w/a alone.
      if (is_within(b, a)) {
        common.push_back(b);
      } else if (is_within(a, b)) {
        common.push_back(a);
      }
    }
  }
  return outermost(std::move(common));
}

void settle_roots(ClientRoots& roots, const InputAccess& access) {
  // A failure leaves `folders` unset, so readers must look at `failure` first, as
  // `read_allowed_file` does.
  if (!roots.failure.empty()) return;
  if (roots.uris.size() > kMostClientRoots) {
    roots.failure = fmt::format("the client listed {} roots, more than the {} this server takes",
                                roots.uris.size(), kMostClientRoots);
    return;
  }
  roots.folders = narrowed_folders(access, roots.uris);
}

std::expected<std::string, std::string> read_allowed_file(const std::string& path,
                                                          const FileArgument& argument,
                                                          const InputAccess& access,
                                                          const ClientRoots* roots) {
  // Owns the list that `folders` may view, so it has to live as long as that span.
  std::vector<fs::path> unsettled;
  std::span<const fs::path> folders;
  if (roots != nullptr && !roots->failure.empty()) {
    return std::unexpected(fmt::format("{} cannot be read: {}. Give {} instead.", argument.name,
                                       roots->failure, argument.instead));
  }
  if (roots != nullptr && roots->folders) {
    folders = *roots->folders;
  } else {
    unsettled = roots != nullptr ? narrowed_folders(access, roots->uris)
                                 : outermost(access.allowed_folders);
    folders = unsettled;
  }
  const std::string outside = fmt::format(
      "{} is outside the folders this server may read ({}). Give {} instead, or have its folder "
      "allowed (onsetra-mcp --allow DIR, within the client's roots).",
      argument.name, list_folders(folders), argument.instead);

  // Returning nothing accepts the file; returning a text refuses it with that text.
  const auto refuse_outside = [&](const std::string& real_path) -> std::optional<std::string> {
    if (lies_within_any(path_from_utf8(real_path), folders)) return std::nullopt;
    return outside;
  };
  auto text = read_opened_regular_file(path, access.max_input_bytes, refuse_outside);
  if (text) return std::move(*text);
  if (text.error().refused_by_check) return std::unexpected(std::move(text.error().message));
  // A path that names nothing readable says so only within the folders, so
  // that no answer tells what exists outside them.
  if (text.error().message != kNotRegularFile &&
      !lies_within_any(path_from_utf8(path).lexically_normal(), folders)) {
    // Judged here by the argument itself with `..` folded as text, so /a/../b counts as /b. The
    // answer is word for word the one the check gives.
    return std::unexpected(outside);
  }
  return std::unexpected(std::string(kReadFailurePrefix) + text.error().message);
}

std::expected<std::string, std::string> read_input_path(const std::string& path,
                                                        const InputAccess& access,
                                                        const ClientRoots* roots) {
  return read_allowed_file(path, kInputPathArgument, access, roots);
}

}  // namespace onsetra::mcp
