#include "mcp/input_access.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "fs/text_files.h"

namespace onsetra::mcp {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::error_code& error) {
  return fmt::format("{} (os error {})", error.message(), error.value());
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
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

std::string list_folders(const std::vector<fs::path>& folders) {
  if (folders.empty()) return "none";
  std::string list;
  for (const fs::path& folder : folders) {
    if (!list.empty()) list += ", ";
    list += utf8_of(folder);
  }
  return list;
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
  if (error) return std::unexpected(describe(error));
  if (!fs::is_directory(canonical, error)) return std::unexpected("not a folder");
  return canonical;
}

std::optional<fs::path> path_of_file_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() ||
      !std::equal(kScheme.begin(), kScheme.end(), uri.begin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
      })) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string_view path = rest.substr(slash);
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
  const auto [in_folder, in_path] =
      std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return in_folder == folder.end();
}

std::vector<fs::path> common_folders(const std::vector<fs::path>& one,
                                     const std::vector<fs::path>& other) {
  std::vector<fs::path> common;
  for (const fs::path& a : one) {
    for (const fs::path& b : other) {
      if (is_within(b, a)) {
        common.push_back(b);
      } else if (is_within(a, b)) {
        common.push_back(a);
      }
    }
  }
  // Paths sort by their names in turn, so whatever lies within a folder comes
  // right after it: one sweep drops it, and repeats with it, without
  // comparing every pair of the client's roots.
  std::ranges::sort(common);
  std::vector<fs::path> outermost;
  for (fs::path& folder : common) {
    if (outermost.empty() || !is_within(folder, outermost.back())) {
      outermost.push_back(std::move(folder));
    }
  }
  return outermost;
}

std::expected<std::string, std::string> read_input_path(const std::string& path,
                                                        const InputAccess& access,
                                                        const ClientRoots* roots) {
  std::vector<fs::path> folders = access.allowed_folders;
  if (roots != nullptr) {
    if (!roots->failure.empty()) {
      return std::unexpected("input_path cannot be read: " + roots->failure +
                             ". Give the document as input_xml instead.");
    }
    std::vector<fs::path> root_folders;
    for (const std::string& uri : roots->uris) {
      const auto local = path_of_file_uri(uri);
      std::error_code error;
      if (local) {
        fs::path canonical = fs::weakly_canonical(*local, error);
        if (!error) root_folders.push_back(std::move(canonical));
      }
    }
    folders = common_folders(folders, root_folders);
  }

  // A link such as /dev/stdin or /proc/self/fd/0 resolves to no path at all,
  // so what the path names is looked at before it is resolved.
  const fs::path given = path_from_utf8(path);
  std::error_code error;
  const fs::file_status named = fs::status(given, error);
  if (fs::exists(named) && !fs::is_regular_file(named) && !fs::is_directory(named)) {
    return std::unexpected(std::string(kReadFailurePrefix) + std::string(kNotRegularFile));
  }
  const fs::path canonical = fs::weakly_canonical(given, error);
  if (error) return std::unexpected(std::string(kReadFailurePrefix) + describe(error));
  if (std::ranges::none_of(folders, [&](const fs::path& f) { return is_within(canonical, f); })) {
    return std::unexpected(
        "input_path is outside the folders this server may read (" + list_folders(folders) +
        "). Give the document as input_xml instead, or have its folder allowed (onsetra-mcp "
        "--allow DIR, within the client's roots).");
  }
  auto text = read_regular_text_file(utf8_of(canonical), access.max_input_bytes);
  if (!text) return std::unexpected(std::string(kReadFailurePrefix) + text.error());
  return text;
}

}  // namespace onsetra::mcp
