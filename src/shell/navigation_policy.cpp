/*
 * Sorts an address into one of three verdicts from its text and two flags. The built-in origin
 * loads, a web or mail scheme goes outside only with both flags set, and the rest is refused.
 */
#include "shell/navigation_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace onsetra {
namespace {

// The scheme in lower case, or empty when the text does not start with one.
std::string scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (const char c : uri.substr(0, colon)) {
    const auto byte = static_cast<unsigned char>(c);
    const bool allowed =
        std::isalpha(byte) ||
        (!scheme.empty() && (std::isdigit(byte) || c == '+' || c == '-' || c == '.'));
    if (!allowed) return {};
    scheme.push_back(static_cast<char>(std::tolower(byte)));
  }
  return scheme;
}

bool is_built_in(std::string_view uri) {
  // A shorter text would make the second substr throw.
  if (uri.size() < kBuiltInOrigin.size()) return false;
  const auto head = uri.substr(0, kBuiltInOrigin.size());
  const auto rest = uri.substr(kBuiltInOrigin.size());
  // Only the address is lowered, so kBuiltInOrigin must itself be in lower case.
  const bool same_origin = std::ranges::equal(head, kBuiltInOrigin, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  // The origin itself or a path below it; never "onsetra://apple".
  return same_origin &&
         (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#');
}

}  // namespace

NavigationVerdict decide_navigation(const NavigationRequest& request) {
  // Comes before the scheme test because the Windows origin is itself https and would otherwise be
  // handed out or refused.
  if (is_built_in(request.uri)) return NavigationVerdict::Load;
  static constexpr std::array<std::string_view, 3> kExternalSchemes{"http", "https", "mailto"};
  const bool external =
      std::ranges::find(kExternalSchemes, scheme_of(request.uri)) != kExternalSchemes.end();
  if (external && request.by_user_gesture && request.link_opener_registered) {
    return NavigationVerdict::OpenWithSystem;
  }
  return NavigationVerdict::Refuse;
}

}  // namespace onsetra
