// Feeds arbitrary JSON to the agent server as the `input` object of its tools
// and checks what must hold for every object: the document written from it is
// well-formed XML whose root is onsetra_input, and both tools answer the object
// exactly as they answer that document given as input_xml (apart from the
// written document itself, which goes back with the object's answer). An
// object the writer refuses is refused by both tools as an argument mistake.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/xml_reader.h"
#include "mcp/input_object.h"
#include "mcp/onsetra_server.h"

namespace {

using onsetra::mcp::Json;

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Json input = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (input.is_discarded()) return 0;

  // Only input_xml and input objects are given: no file is read.
  const onsetra::mcp::OnsetraServer server{onsetra::mcp::InputAccess{}};
  const auto document = onsetra::mcp::write_input_document(input);
  for (const std::string_view tool : {"prepare_work_package", "check_onsetra_input"}) {
    const auto by_object =
        server.call_tool(tool, Json{{"input", input}, {"include_input_xml", true}}, nullptr);
    require(by_object.has_value());
    if (!document) {
      require(by_object->at("isError") == true);
      continue;
    }
    const auto by_text = server.call_tool(tool, Json{{"input_xml", *document}}, nullptr);
    require(by_text.has_value());
    Json answer = *by_object;
    require(answer["structuredContent"]["input_xml"] == *document);
    answer["structuredContent"].erase("input_xml");
    require(answer == *by_text);
  }
  if (document) {
    const auto read = onsetra::xml::read_xml(*document);
    require(read.has_value());
    require(read->root().name() == "onsetra_input");
  }
  return 0;
}
