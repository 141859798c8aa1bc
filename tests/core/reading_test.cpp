/*
 * Checks how element text, children, attributes and fact ids are read from XML. The tree tests
 * pass a literal to read_xml, assert that it parsed, and only then walk from root(), because an
 * unparsed document has no tree to ask. The tests of trim_text and is_id_of_kind work on plain
 * strings. Text is expected back exactly as written, so trimming and the blank check stay separate
 * steps.
 */
#include "core/reading.h"

#include <gtest/gtest.h>

#include "core/xml_reader.h"

namespace onsetra {
namespace {

using xml::Element;
using xml::read_xml;

struct TextCase {
  const char* xml;
  const char* expected_text;
};

// element_text of the root element, which stands in for a <subject>.
class ElementText : public ::testing::TestWithParam<TextCase> {};

// Character data, CDATA and entities join into one text until the first child element, comment or
// processing instruction ends it: "Parser<b/>module" gives "Parser", and a leading comment gives
// "".
TEST_P(ElementText, ReadsLeadingCharacterData) {
  const auto doc = read_xml(GetParam().xml);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(element_text(doc->root()), GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElementText,
    ::testing::Values(TextCase{"<subject>  Parser module </subject>", "  Parser module "},
                      TextCase{"<subject><![CDATA[a < b]]></subject>", "a < b"},
                      TextCase{"<subject>a &amp; b</subject>", "a & b"},
                      TextCase{"<subject>x<![CDATA[<y>]]>z</subject>", "x<y>z"},
                      TextCase{"<subject><!-- note -->Parser</subject>", ""},
                      TextCase{"<subject><?pi data?>Parser</subject>", ""},
                      TextCase{"<subject><b>Parser</b></subject>", ""},
                      TextCase{"<subject>Parser<b/>module</subject>", "Parser"},
                      TextCase{"<subject>Parser<!-- c -->module</subject>", "Parser"},
                      TextCase{"<subject/>", ""},
                      TextCase{"<subject>one\r\ntwo\rthree</subject>", "one\ntwo\nthree"},
                      TextCase{"<subject>&#x263A;&#65;</subject>",
                               "\u263A"
                               "A"}));

TEST(XmlTree, IndentationKeepsStructureAndReadsAsBlank) {
  const auto doc =
      read_xml("<r>\n  <a/>\n  <!--c-->  \n<b> <![CDATA[ ]]>\t</b>\r\n<c>  x <d/></c></r>");
  ASSERT_TRUE(doc) << doc.error();
  // The first child must be <a>, although line breaks and spaces come before it.
  const Element a = *doc->root().children().begin();
  ASSERT_TRUE(a);
  EXPECT_EQ(a.name(), "a");
  const Element b = a.next_sibling();
  ASSERT_TRUE(b);
  EXPECT_EQ(b.name(), "b");
  EXPECT_TRUE(is_blank(element_text(b)));
  const Element c = b.next_sibling();
  ASSERT_TRUE(c);
  EXPECT_EQ(element_text(c), "  x ");
  // Past the last sibling comes an Element that tests false, which lets a loop over siblings end.
  EXPECT_FALSE(c.next_sibling());
  EXPECT_TRUE(find_child(c, "d"));
  // The comment still ends the root's leading text, which is blank.
  EXPECT_TRUE(is_blank(element_text(doc->root())));
}

TEST(TrimText, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_text("  Parser module "), "Parser module");
  EXPECT_EQ(trim_text("\t\n\v\f\r WORKING \r\n"), "WORKING");
  EXPECT_EQ(trim_text("WORKING\u00A0"), "WORKING");
  EXPECT_EQ(trim_text("\u3000WORKING\u3000"), "WORKING");
  EXPECT_EQ(trim_text("\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205Fx\u2007"), "x");
  EXPECT_EQ(trim_text("a \u00A0 b"), "a \u00A0 b");
  EXPECT_EQ(trim_text(" \u00A0\u3000\n"), "");
  // Zero-width space and a byte-order mark are not White_Space.
  EXPECT_EQ(trim_text("\u200Bx\uFEFF"), "\u200Bx\uFEFF");
}

TEST(FindChild, MatchesDirectChildrenByLocalName) {
  const auto doc = read_xml(
      R"(<r xmlns:p="urn:p"><!-- c -->text<a><b id="deep"/></a><p:b id="first"/><b id="second"/></r>)");
  ASSERT_TRUE(doc) << doc.error();
  // The b with id "deep" is a grandchild and is passed over; p:b then matches by its local name
  // and comes before "second".
  const Element b = find_child(doc->root(), "b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b.attribute("id"), "first");
  EXPECT_FALSE(find_child(doc->root(), "missing"));
}

TEST(Attribute, TakesFirstByLocalNameUntrimmed) {
  const auto doc = read_xml(R"(<r xmlns:x="urn:x" x:id=" 1" id="2" empty=""/>)");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->root().attribute("id"), " 1");
  EXPECT_EQ(doc->root().attribute("empty"), "");
  // An absent attribute is nullopt, while empty="" above is a present, empty value. The
  // declaration xmlns:x does not count as an attribute named x.
  EXPECT_EQ(doc->root().attribute("x"), std::nullopt);
}

TEST(IdTest, AcceptsLetterAndDigitsOnly) {
  for (const char* good : {"E1", "E007", "E123"}) EXPECT_TRUE(is_id_of_kind(good, 'E')) << good;
  // At least one digit must follow the letter, and only ASCII digits count: U+0661 is a digit in
  // Unicode but is refused.
  for (const char* bad : {"", "E", "E1a", "e1", "E-1", " E1", "E1 ", "U1", "E\u0661", "E+1"}) {
    EXPECT_FALSE(is_id_of_kind(bad, 'E')) << bad;
  }
}

}  // namespace
}  // namespace onsetra
