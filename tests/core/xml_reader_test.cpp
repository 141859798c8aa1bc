/*
 * Feeds small documents to read_xml and checks both outcomes: a refusal, whose error is a single
 * line ending in a position, or a document whose nodes are reached through Element handles. The
 * parameterized suite covers the refusals, and the tests after it cover encoding, namespaces,
 * navigation, nesting depth and text storage. Several of them rely on node ids counting from 0 in
 * document order, with text nodes taking ids as well. The last test reads each sample in both
 * storage modes and compares the trees through element_facts.
 */
#include "core/xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/reading.h"
#include "support/sample_input.h"

namespace onsetra {
namespace {

using xml::Element;
using xml::read_xml;

// The input is a std::string rather than a C string because some cases hold NUL bytes. The
// expected error is only its beginning, since the position that follows differs from case to case.
struct RefusalCase {
  std::string name;
  std::string xml;
  std::string error_start;
};

class XmlRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(XmlRefusal, ReportsOneLineWithPosition) {
  const auto doc = read_xml(GetParam().xml);
  ASSERT_FALSE(doc);
  EXPECT_TRUE(doc.error().starts_with(GetParam().error_start)) << doc.error();
  EXPECT_NE(doc.error().find(" at line "), std::string::npos) << doc.error();
  EXPECT_EQ(doc.error().find('\n'), std::string::npos) << doc.error();
}

// Cases with NUL bytes pass an explicit length, because construction from a plain literal would
// stop at the first NUL: `<a>x\0y</a>` is 3 + 1 + 1 + 1 + 4 = 10 bytes. In InvalidUtf8, 0xC3 opens
// a two-byte sequence that 0x28 cannot continue. One leading byte order mark is skipped, as a
// later test shows, so DoubleByteOrderMark fails on the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlRefusal,
    ::testing::Values(
        RefusalCase{"Empty", "", "no element found"},
        RefusalCase{"NotXml", "just words", "syntax error"},
        RefusalCase{"Unclosed", "<a><b></a>", "mismatched tag"},
        RefusalCase{"UnboundPrefix", "<p:a/>", "unbound prefix"},
        RefusalCase{"Doctype", "<!DOCTYPE a><a/>", "document type declaration is not allowed"},
        RefusalCase{"BillionLaughs",
                    "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;"
                    "&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><l>&c;</l>",
                    "document type declaration is not allowed"},
        RefusalCase{"UndefinedEntity", "<a>&nbsp;</a>", "undefined entity"},
        RefusalCase{"NulByte", std::string("<a>x\0y</a>", 10), "not well-formed"},
        RefusalCase{"InvalidUtf8", "<a>\xC3\x28</a>", "not well-formed"},
        RefusalCase{"DoubleByteOrderMark", "\xEF\xBB\xBF\xEF\xBB\xBF<a/>", "not well-formed"},
        RefusalCase{"TwoRoots", "<a/><b/>", "junk after document element"},
        // Expat would take these for UTF-16; read as UTF-8 they hold bytes
        // that XML does not allow.
        RefusalCase{"Utf16BigEndian", std::string("\0<\0a\0/\0>", 8), "not well-formed"},
        RefusalCase{"Utf16LittleEndian", std::string("<\0a\0/\0>\0", 8), "not well-formed"},
        RefusalCase{"Utf16BigEndianMark", std::string("\xFE\xFF\0<\0a\0/\0>", 10),
                    "not well-formed"},
        RefusalCase{"Utf16LittleEndianMark", std::string("\xFF\xFE<\0a\0/\0>\0", 10),
                    "not well-formed"}),
    testing::case_name<RefusalCase>);

// If the declared ISO-8859-1 were obeyed, the bytes C3 A9 would become two characters instead of
// the one they encode in UTF-8.
TEST(XmlReader, SkipsByteOrderMarkAndReadsUtf8WhateverTheDeclarationSays) {
  const auto doc =
      read_xml("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xC3\xA9</a>");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(element_text(doc->root()), "caf\xC3\xA9");
}

TEST(XmlReader, NamesRootByLocalNameWhateverItsPrefix) {
  const auto doc = read_xml(R"(<in:onsetra_input xmlns:in="urn:anything" version="1.2"/>)");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->root().name(), "onsetra_input");
  EXPECT_EQ(doc->root().attribute("version"), "1.2");
}

TEST(XmlReader, AcceptsAnyNamespaceUri) {
  // Expat refuses a URI that holds its name separator; none may be refused.
  const auto doc = read_xml(
      R"(<p:root xmlns:p="urn:a|b" xmlns="http://x/?a|b&#xFF;"><child q:id="1" xmlns:q="|"/></p:root>)");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->root().name(), "root");
  const Element child = find_child(doc->root(), "child");
  ASSERT_TRUE(child);
  // The attribute is written `q:id`, so attributes too are looked up by local name, without their
  // prefix.
  EXPECT_EQ(child.attribute("id"), "1");
}

// Lookups that find nothing return such a handle, so chained calls like `child("a").child("x")`
// need no test in between.
TEST(Element, EmptyHandleTestsFalseAndAnswersNothing) {
  const Element empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.name(), "");
  EXPECT_EQ(empty.attribute("id"), std::nullopt);
  EXPECT_EQ(empty.text(), "");
  EXPECT_FALSE(empty.child("a"));
  EXPECT_FALSE(empty.next_sibling());
  EXPECT_TRUE(empty.children().begin() == empty.children().end());
}

TEST(Element, ChildrenAreTheDirectChildElementsInDocumentOrder) {
  const auto doc = read_xml(R"(<r>lead<!--c--><a><x/></a>mid<?p i?><b/>tail<a id="2"/></r>)");
  ASSERT_TRUE(doc) << doc.error();
  const Element root = doc->root();
  std::vector<std::string_view> names;
  for (const Element child : root.children()) names.push_back(child.name());
  EXPECT_EQ(names, (std::vector<std::string_view>{"a", "b", "a"}));
  EXPECT_EQ(root.child("a").child("x").name(), "x");
  EXPECT_FALSE(root.child("x"));
  // The name "a" occurs twice, and child() gives the first, which has no id. The second one, with
  // id="2", is reached from `b` past the text "tail".
  EXPECT_EQ(root.child("a").attribute("id"), std::nullopt);
  EXPECT_EQ(root.child("b").next_sibling().attribute("id"), "2");
  // `b` is empty but has an `a` after it, so a search that ran on past the end of `b` would
  // wrongly find that sibling.
  EXPECT_FALSE(root.child("b").child("a"));
  EXPECT_TRUE(root.child("b").children().begin() == root.child("b").children().end());
  EXPECT_EQ(doc->element(root.child("b").id()), root.child("b"));
  EXPECT_FALSE(doc->element(root.id() + 1));  // the text "lead"
}

TEST(XmlReader, ReportsPositionOfTheFault) {
  const auto doc = read_xml("<a>\n  <b>\n</a>");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error(), "mismatched tag at line 3, column 3");
}

TEST(XmlReader, ReadsDeepNestingWithoutRecursion) {
  constexpr int kDepth = 1'000'000;
  std::string xml;
  // Each level takes 7 bytes, 3 for `<a>` and 4 for `</a>`; the 8 spare bytes have room for
  // "leaf".
  xml.reserve(kDepth * 7 + 8);
  for (int i = 0; i < kDepth; ++i) xml += "<a>";
  xml += "leaf";
  for (int i = 0; i < kDepth; ++i) xml += "</a>";
  const auto doc = read_xml(xml);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->node_count(), static_cast<std::size_t>(kDepth) + 1);
  // The elements take ids 0 to 999,999, so the text inside the innermost one has id 1,000,000,
  // which is kDepth.
  EXPECT_EQ(doc->text(kDepth), "leaf");
}

// Every element's name, attributes and leading text, in document order.
std::vector<std::string> element_facts(const xml::XmlDocument& document) {
  std::vector<std::string> facts;
  for (xml::NodeId node = 0; node < document.node_count(); ++node) {
    const Element element = document.element(node);
    // Ids of text nodes give an empty handle and are passed over.
    if (!element) continue;
    std::string fact = std::string(element.name()) + " [" + std::string(element.text()) + "]";
    // Only these names are compared, so a sample document that uses another attribute needs it
    // added here.
    for (const char* attribute : {"id", "type", "version", "a"}) {
      if (const auto value = element.attribute(attribute)) {
        fact += " " + std::string(attribute) + "=" + std::string(*value);
      }
    }
    facts.push_back(fact);
  }
  return facts;
}

// A tree that copies its text reads as the one that keeps spans of the input,
// and still does once every byte of the input it was read from is overwritten.
TEST(XmlReader, CopiedTextNeedsNothingOfTheInput) {
  const std::vector<std::string> documents = {
      std::string(testing::kValidInput),
      "<r a=\"x &amp; y\">plain<b>one</b>two<c/>three</r>",
      "<r>a &lt; b<![CDATA[ <c> ]]>d\r\ne</r>",
      "<p:r xmlns:p=\"urn:x\"><p:b p:a=\"1\">\u00E9t\u00E9</p:b><!-- c --><?pi x?>t</p:r>",
      "<r>\n  <b>   </b>\n  <c>\tx\t</c>\n</r>",
  };
  for (const std::string& text : documents) {
    const auto in_source = read_xml(text);
    ASSERT_TRUE(in_source) << in_source.error();
    // The reader gets its own copy to be overwritten later, while `text` stays intact because
    // in_source still refers to it.
    std::string input = text;
    const auto copied = read_xml(input, xml::TextStorage::Copied);
    ASSERT_TRUE(copied) << copied.error();
    // The same length is written again, so the bytes change within the string's existing buffer,
    // and a span still pointing into it would read as '#'.
    input.assign(input.size(), '#');
    EXPECT_EQ(element_facts(*copied), element_facts(*in_source)) << text;
    // The count also covers the text nodes that element_facts passes over.
    EXPECT_EQ(copied->node_count(), in_source->node_count()) << text;
  }
}

}  // namespace
}  // namespace onsetra
