// The example inputs and the published schemas, compiled into onsetra-mcp
// from examples/ and schemas/ so the server needs no files of its own.
#pragma once

#include <span>
#include <string_view>

namespace onsetra::mcp {

struct EmbeddedFile {
  std::string_view name;  // the file name, e.g. "established.xml"
  std::string_view text;
};

std::span<const EmbeddedFile> embedded_examples();
std::span<const EmbeddedFile> embedded_schemas();

}  // namespace onsetra::mcp
