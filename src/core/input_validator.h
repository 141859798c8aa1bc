// Decides whether a text is an acceptable onsetra_input document and, when it
// is not, names the first fault met in the order the checks run. It never
// reports a second fault and never repairs anything.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace onsetra {

std::expected<void, std::string> validate_input(std::string_view input_text);

}  // namespace onsetra
