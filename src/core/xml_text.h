// Character data as it stands in the source, between two pieces of markup,
// turned into the text a reader reports: references replaced, CDATA sections
// unwrapped and line ends normalized. The reader hands over only spans that
// expat has already found well-formed.
#pragma once

#include <string>
#include <string_view>

namespace onsetra::xml {

enum class RawTextKind {
  Blank,     // only XML white space: spaces, tabs, line ends
  Verbatim,  // reads exactly as its source bytes
  Encoded,   // holds a reference, a CDATA section or a carriage return
};

RawTextKind raw_text_kind(std::string_view raw);

// Appends the text that `raw` stands for to `out`.
void append_decoded_text(std::string_view raw, std::string& out);

}  // namespace onsetra::xml
