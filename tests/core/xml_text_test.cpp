// The reader takes text from the source between pieces of markup and decodes
// it itself; expat's own character data is the reference it must match.
#include "core/xml_text.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/reading.h"
#include "core/xml_reader.h"

namespace onsetra {
namespace {

using xml::kNoNode;
using xml::NodeKind;
using xml::raw_text_kind;
using xml::RawTextKind;
using xml::read_xml;

// The character data expat reports for the root element before its first
// child element, comment or processing instruction.
struct LeadingText {
  int depth = 0;
  bool done = false;
  std::string text;
};

std::string expat_leading_text(const std::string& xml) {
  LeadingText leading;
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '\xFF');
  XML_SetUserData(parser, &leading);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char*, const XML_Char**) {
        auto& state = *static_cast<LeadingText*>(data);
        if (++state.depth > 1) state.done = true;
      },
      [](void* data, const XML_Char*) {
        auto& state = *static_cast<LeadingText*>(data);
        --state.depth;
        state.done = true;
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto& state = *static_cast<LeadingText*>(data);
    if (!state.done && state.depth == 1) state.text.append(text, static_cast<std::size_t>(length));
  });
  XML_SetCommentHandler(
      parser, [](void* data, const XML_Char*) { static_cast<LeadingText*>(data)->done = true; });
  XML_SetProcessingInstructionHandler(parser, [](void* data, const XML_Char*, const XML_Char*) {
    static_cast<LeadingText*>(data)->done = true;
  });
  const bool ok =
      XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  EXPECT_TRUE(ok) << xml;
  return leading.text;
}

class DecodedText : public ::testing::TestWithParam<const char*> {};

TEST_P(DecodedText, MatchesExpatsCharacterData) {
  const std::string xml = std::string("<r>") + GetParam() + "<end/></r>";
  const auto doc = read_xml(xml);
  ASSERT_TRUE(doc) << doc.error();
  const std::string expected = expat_leading_text(xml);
  const bool blank_source =
      std::string_view(GetParam()).find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (blank_source || expected.empty()) {
    // Text that is only white space, or reads as nothing, gets no node.
    EXPECT_TRUE(is_blank(expected));
    EXPECT_EQ(doc->kind(doc->first_child(doc->root().id())), NodeKind::Element);
  } else {
    EXPECT_EQ(element_text(doc->root()), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodedText,
    ::testing::Values("plain words", "", "a &lt;&gt;&amp;&apos;&quot; b", "&#65;&#x42;&#x263a;",
                      "&#x10FFFF;&#128512;", "caf\xC3\xA9 \xF0\x9F\x98\x80", "line\r\nnext\rlast\r",
                      "\r\n\r\n", "\r\r", "&#13;&#10;&#xD;", "<![CDATA[a < b && c]]>",
                      "<![CDATA[one\r\ntwo\rthree]]>", "<![CDATA[]]>", "<![CDATA[&amp;]]]]>&gt;",
                      "x<![CDATA[ ]]]>y", "> ] ]] text", " \t\r\n ", "  \n\t", "&#32;",
                      " <![CDATA[ ]]> ", "\t tab\tin\tside \t"));

TEST(DecodedText, SplitsAtCommentsAndKeepsOnlyTheLeadingPiece) {
  const auto doc = read_xml("<r>one &amp; <!-- c -->two<?p i?>three</r>");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(element_text(doc->root()), "one & ");
}

TEST(DecodedText, LeavesIndentationOutOfTheTree) {
  const auto doc = read_xml("<r>\n  <a>x</a>\n  <b>\r\n  </b>\n</r>");
  ASSERT_TRUE(doc) << doc.error();
  // r, a, a's text, b: no node for any of the indentation.
  EXPECT_EQ(doc->node_count(), 4u);
  EXPECT_EQ(doc->first_child(3), kNoNode);
}

// The kind of a text, one byte at a time: what the word-at-a-time scan must
// agree with.
RawTextKind reference_kind(std::string_view raw) {
  const bool blank = raw.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (blank) return RawTextKind::Blank;
  return raw.find_first_of("&<\r") != std::string_view::npos ? RawTextKind::Encoded
                                                             : RawTextKind::Verbatim;
}

TEST(RawTextKind, AgreesWithAByteByByteScanWhereverTheDecidingByteStands) {
  // Bytes that decide the kind, and near misses that share their low bits.
  const std::string probes = "&<\r\n\t x\xA6\xBC\x8D\xA0";
  for (const char background : {' ', 'x', '\n', '\xC3'}) {
    for (std::size_t length = 1; length <= 19; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        for (const char probe : probes) {
          std::string raw(length, background);
          raw[at] = probe;
          EXPECT_EQ(raw_text_kind(raw), reference_kind(raw))
              << "length " << length << ", byte " << int(probe) << " at " << at;
        }
      }
    }
  }
}

// Inside a document a span is read with the bytes around it, which must never
// count: markup before it ('&', '<', letters) and after it. Spans start at
// every offset of the first blocks, so that both ways of reading a span's
// last block are taken.
TEST(RawTextKind, LeavesOutTheBytesAroundTheSpan) {
  const std::string probes = "&<\r\n x";
  for (const char background : {' ', 'x'}) {
    for (const std::string_view around : {"&", "<", "x", "\r"}) {
      for (std::size_t offset = 0; offset <= 20; ++offset) {
        for (std::size_t length = 1; length <= 40; ++length) {
          for (const char probe : probes) {
            std::string raw(length, background);
            raw[length / 2] = probe;
            std::string source;
            for (std::size_t i = 0; i < offset; ++i) source += around;
            source += raw;
            source += around;
            EXPECT_EQ(raw_text_kind(source, source.size() - length - around.size(),
                                    source.size() - around.size()),
                      reference_kind(raw))
                << "offset " << offset << ", length " << length << ", byte " << int(probe);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace onsetra
