// onsetra-expat-passes: the floor for a pipeline that reads its input once.
// It reads a file whole, then parses it PASSES times (default 1) with
// expat set up as the core's reader sets it up (namespaces on, UTF-8 forced,
// the same chunk size), with handlers that only count: no tree is built.
//   onsetra-expat-passes FILE [PASSES]
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

struct Counts {
  long elements = 0;
  long text_bytes = 0;
};

void on_start(void* counts, const XML_Char*, const XML_Char**) {
  ++static_cast<Counts*>(counts)->elements;
}
void on_end(void*, const XML_Char*) {}
void on_text(void* counts, const XML_Char*, int length) {
  static_cast<Counts*>(counts)->text_bytes += length;
}

bool parse_once(std::string_view text, Counts& counts) {
  constexpr std::size_t kChunkBytes = std::size_t{1} << 18;
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '|');
  if (parser == nullptr) return false;
  XML_SetUserData(parser, &counts);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  bool ok = true;
  do {
    const std::size_t chunk = std::min(text.size(), kChunkBytes);
    const bool last = chunk == text.size();
    ok = XML_Parse(parser, text.data(), static_cast<int>(chunk), last ? XML_TRUE : XML_FALSE) ==
         XML_STATUS_OK;
    text.remove_prefix(chunk);
  } while (ok && !text.empty());
  XML_ParserFree(parser);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: onsetra-expat-passes FILE [PASSES]\n", stderr);
    return 2;
  }
  // Read in one call, as onsetra-cli does, so the file read costs the same.
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  if (!in) return 1;
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return 1;
  const int passes = argc == 3 ? std::atoi(argv[2]) : 1;

  Counts counts;
  for (int pass = 0; pass < passes; ++pass) {
    if (!parse_once(text, counts)) {
      std::fputs("not well-formed\n", stderr);
      return 1;
    }
  }
  std::printf("%ld elements, %ld text bytes in %d passes\n", counts.elements, counts.text_bytes,
              passes);
  return 0;
}
