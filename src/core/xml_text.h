// Character data as it stands in the source, between two pieces of markup,
// turned into the text a reader reports: references replaced, CDATA sections
// unwrapped and line ends normalized. The reader hands over only spans that
// expat has already found well-formed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace onsetra::xml {

enum class RawTextKind {
  Blank,     // only XML white space: spaces, tabs, line ends
  Verbatim,  // reads exactly as its source bytes
  Encoded,   // holds a reference, a CDATA section or a carriage return
};

// The kind of `source[begin, end)`. Bytes of `source` before the span may be
// read too, never past either end of it, so that a short span is one block.
RawTextKind raw_text_kind(std::string_view source, std::size_t begin, std::size_t end);

inline RawTextKind raw_text_kind(std::string_view raw) {
  return raw_text_kind(raw, 0, raw.size());
}

// Appends the text that `raw` stands for to `out`.
void append_decoded_text(std::string_view raw, std::string& out);

}  // namespace onsetra::xml
