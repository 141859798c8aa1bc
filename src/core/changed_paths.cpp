/*
 * Splits a list of changed paths into strings. parse_changed_paths picks the separator from the
 * text itself, cuts out each entry and, in line mode only, passes quoted ones to unquoted, which
 * decodes their escapes. No input is an error: a line that cannot be decoded is kept as it stands.
 */
#include "core/changed_paths.h"

#include <optional>

namespace onsetra {
namespace {

bool is_octal(char c) {
  return c >= '0' && c <= '7';
}

// The path a quoted line stands for, or nothing when the quoting is not git's.
std::optional<std::string> unquoted(std::string_view quoted) {
  std::string path;
  path.reserve(quoted.size());
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c != '\\') {
      path += c;
      continue;
    }
    if (++i == quoted.size()) return std::nullopt;
    const char escaped = quoted[i];
    if (is_octal(escaped)) {
      // An octal escape needs three digits; the bounds test comes first so that neither digit is
      // read past the end.
      if (i + 2 >= quoted.size() || !is_octal(quoted[i + 1]) || !is_octal(quoted[i + 2])) {
        return std::nullopt;
      }
      // For \303 this is 3 * 64 + 0 * 8 + 3 = 195, the byte 0xC3. Three digits reach 511, so \400
      // (256) and above are refused.
      const int value = (escaped - '0') * 64 + (quoted[i + 1] - '0') * 8 + (quoted[i + 2] - '0');
      if (value > 0xFF) return std::nullopt;
      path += static_cast<char>(value);
      i += 2;
      continue;
    }
    switch (escaped) {
      case 'a':
        path += '\a';
        break;
      case 'b':
        path += '\b';
        break;
      case 't':
        path += '\t';
        break;
      case 'n':
        path += '\n';
        break;
      case 'v':
        path += '\v';
        break;
      case 'f':
        path += '\f';
        break;
      case 'r':
        path += '\r';
        break;
      case '"':
        path += '"';
        break;
      case '\\':
        path += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return path;
}

}  // namespace

std::vector<std::string> parse_changed_paths(std::string_view text) {
  const bool nul_separated = text.find('\0') != std::string_view::npos;
  const char separator = nul_separated ? '\0' : '\n';
  std::vector<std::string> paths;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find(separator, begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(begin, end - begin);
    // May step one past the text's size after the last entry, which ends the loop.
    begin = end + 1;
    // Must precede the quote test, or a CR LF line would not end in its closing quote.
    // NUL-separated entries stay byte for byte.
    if (!nul_separated && entry.ends_with('\r')) entry.remove_suffix(1);
    if (entry.empty()) continue;
    // The size test keeps a line of one lone quote from serving as both its opening and closing
    // quote.
    if (!nul_separated && entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      if (auto path = unquoted(entry.substr(1, entry.size() - 2))) {
        paths.push_back(std::move(*path));
        continue;
      }
    }
    paths.emplace_back(entry);
  }
  return paths;
}

}  // namespace onsetra
