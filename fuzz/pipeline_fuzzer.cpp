// Feeds arbitrary bytes to run_pipeline and checks what every run must hold
// whatever the input: exactly one result; a package that starts with the
// declaration, ends with the closing root tag and reads back as well-formed
// XML; no "no work required" answer when the user chose to continue; and a
// check that accepts exactly what a run that goes on past an established
// target accepts, refusing with the run's own message.
// It also holds the reader to expat's own account of the text (every element's
// leading text must be the character data expat reports for it, whether the
// tree keeps its text in the input or copies it), the pipeline, which reads
// the text once and drops it, to the stages reading it each anew in place.
// The first byte chooses the override, the rest is the input text.
#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/package_pipeline.h"
#include "core/reading.h"
#include "core/xml_reader.h"
#include "support/stage_by_stage.h"

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kClosing = "</onsetra_package>\n";

// A broken invariant must stop the fuzzer with a report, so it aborts here.
void require(bool holds) {
  if (!holds) std::abort();
}

// Each element's leading text as expat reports it, in document order: the
// character data before the element's first child element, comment or
// processing instruction.
struct ExpatTexts {
  std::vector<std::string> texts;
  std::vector<std::size_t> open;  // indices into texts; the back one may still be collecting
  bool collecting = false;
};

std::vector<std::string> expat_leading_texts(std::string_view input) {
  ExpatTexts state;
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '\xFF');
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char*, const XML_Char**) {
        auto& s = *static_cast<ExpatTexts*>(data);
        s.open.push_back(s.texts.size());
        s.texts.emplace_back();
        s.collecting = true;
      },
      [](void* data, const XML_Char*) {
        auto& s = *static_cast<ExpatTexts*>(data);
        s.open.pop_back();
        s.collecting = false;
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<ExpatTexts*>(data);
    if (s.collecting) s.texts[s.open.back()].append(text, static_cast<std::size_t>(length));
  });
  XML_SetCommentHandler(parser, [](void* data, const XML_Char*) {
    static_cast<ExpatTexts*>(data)->collecting = false;
  });
  XML_SetProcessingInstructionHandler(parser, [](void* data, const XML_Char*, const XML_Char*) {
    static_cast<ExpatTexts*>(data)->collecting = false;
  });
  const bool parsed =
      XML_Parse(parser, input.data(), static_cast<int>(input.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  require(parsed);
  return std::move(state.texts);
}

bool is_xml_white_space(std::string_view text) {
  return text.find_first_not_of(" \t\n") == std::string_view::npos;
}

// The reader leaves out text that is only white space; everything else must
// match expat byte for byte. A tree that copies its text is read from a copy
// of the input that is overwritten before the tree is looked at, so it must
// hold nothing of it.
void require_texts_match_expat(std::string_view input, onsetra::xml::TextStorage storage) {
  std::string own(input);
  const auto document = storage == onsetra::xml::TextStorage::Copied
                            ? onsetra::xml::read_xml(own, storage)
                            : onsetra::xml::read_xml(input, storage);
  std::fill(own.begin(), own.end(), '\x01');
  if (!document) return;
  const std::vector<std::string> expected = expat_leading_texts(input);
  std::size_t index = 0;
  for (onsetra::xml::NodeId node = 0; node < document->node_count(); ++node) {
    const onsetra::xml::Element element = document->element(node);
    if (!element) continue;
    require(index < expected.size());
    const std::string_view text = onsetra::element_text(element);
    require(text == expected[index] || (text.empty() && is_xml_white_space(expected[index])));
    ++index;
  }
  require(index == expected.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool user_override = (data[0] & 1) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  require_texts_match_expat(input, onsetra::xml::TextStorage::InSource);
  require_texts_match_expat(input, onsetra::xml::TextStorage::Copied);

  const onsetra::PipelineResult result = onsetra::run_pipeline(std::string(input), user_override);
  require(!result.valueless_by_exception());
  require(result == onsetra::testing::run_stages_on_text(input, user_override));
  if (const auto* ready = std::get_if<onsetra::PackageReady>(&result)) {
    const std::string_view package = ready->package_text;
    require(package.starts_with(kDeclaration));
    require(package.ends_with(kClosing));
    const auto document = onsetra::xml::read_xml(package);
    require(document.has_value());
    require(document->root().name() == "onsetra_package");
  } else if (std::holds_alternative<onsetra::NoWorkRequired>(result)) {
    require(!user_override);
  } else {
    require(!std::get<onsetra::Failed>(result).message.empty());
  }

  const auto checked = onsetra::check_input(std::string(input));
  const onsetra::PipelineResult continued =
      user_override ? result : onsetra::run_pipeline(std::string(input), /*user_override=*/true);
  if (const auto* ready = std::get_if<onsetra::PackageReady>(&continued)) {
    require(checked.has_value() && *checked == ready->classification);
  } else {
    require(!checked.has_value() &&
            checked.error() == std::get<onsetra::Failed>(continued).message);
  }
  return 0;
}
