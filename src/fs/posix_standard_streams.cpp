// A terminal takes UTF-8 as it is, so every stream gets the bytes, straight
// to its descriptor.
#include <cstdio>

#include "fs/posix_descriptors.h"
#include "fs/standard_streams.h"

namespace onsetra {

bool write_standard_stream(StandardStream stream, std::string_view text) {
  std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
  std::fflush(file);  // whatever the C library still holds goes first
  return posix::write_all(::fileno(file), text).has_value();
}

}  // namespace onsetra
