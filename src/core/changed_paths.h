// The paths a change touched, as `git diff --name-only` prints them: one per
// line, or NUL-separated with -z (chosen when the text holds a NUL byte).
// Git quotes a path with unusual bytes as a C string ("caf\303\251.txt"); such
// a line is read back to the path it stands for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace onsetra {

std::vector<std::string> parse_changed_paths(std::string_view text);

}  // namespace onsetra
