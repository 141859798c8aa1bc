// Text rules that have nothing to do with XML: Unicode white space at the
// ends of a text, and the form of the ids the input gives its facts and
// unknowns. The reader, the stages and the serializer share them.
#pragma once

#include <string_view>

namespace onsetra {

// Removes the Unicode White_Space characters at both ends.
std::string_view trim_text(std::string_view text);

inline bool is_blank(std::string_view text) {
  return trim_text(text).empty();
}

// True when `value` is `letter` followed by one or more ASCII digits.
bool is_id_of_kind(std::string_view value, char letter);

}  // namespace onsetra
