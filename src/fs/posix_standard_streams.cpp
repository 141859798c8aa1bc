// A terminal takes UTF-8 as it is, so every stream gets the bytes.
#include <cstdio>

#include "fs/standard_streams.h"

namespace onsetra {

bool write_standard_stream(StandardStream stream, std::string_view text) {
  std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
  return std::ferror(file) == 0;
}

}  // namespace onsetra
