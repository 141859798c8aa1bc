// UTF-16 as Windows hands it out (arguments, system messages) to the UTF-8
// every other part of the program speaks. Windows builds only.
#pragma once

#include <string>
#include <string_view>

namespace onsetra {

std::string utf8_from_wide(std::wstring_view wide);

}  // namespace onsetra
