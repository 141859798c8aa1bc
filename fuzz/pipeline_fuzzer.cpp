// Feeds arbitrary bytes to run_pipeline and checks what every run must hold
// whatever the input: exactly one result; a package that starts with the
// declaration, ends with the closing root tag and reads back as well-formed
// XML; no "no work required" answer when the user chose to continue.
// The first byte chooses the override, the rest is the input text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "core/package_pipeline.h"
#include "core/xml_reader.h"

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kClosing = "</onsetra_package>\n";

// A broken invariant must stop the fuzzer with a report, so it aborts here.
void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool user_override = (data[0] & 1) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  const onsetra::PipelineResult result = onsetra::run_pipeline(input, user_override);
  require(!result.valueless_by_exception());
  if (const auto* ready = std::get_if<onsetra::PackageReady>(&result)) {
    const std::string_view package = ready->package_text;
    require(package.starts_with(kDeclaration));
    require(package.ends_with(kClosing));
    const auto document = onsetra::read_xml(package);
    require(document.has_value());
    require(document->local_name(document->root()) == "onsetra_package");
  } else if (std::holds_alternative<onsetra::NoWorkRequired>(result)) {
    require(!user_override);
  } else {
    require(!std::get<onsetra::Failed>(result).message.empty());
  }
  return 0;
}
