// Building the package record and writing it as a document.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/package_builder.h"
#include "core/package_serializer.h"
#include "core/xml_writing.h"
#include "support/sample_input.h"

namespace onsetra {
namespace {

using testing::kValidInput;
using testing::with_edits;
using testing::with_replaced;

// The parts are, in order, the target fact's id, the listed fact ids, the constraint texts and the
// listed unknown ids. E1, E2 and U1 all have to resolve in the sample input, so a test that edits
// one of those elements can make a build with this scope fail.
ReducedScope sample_scope() {
  return {"E2", {"E1", "E2"}, {"No new dependencies."}, {"U1"}};
}

// Line feeds are counted, not lines: "a\nb" gives 1, and a text that ends in a line feed gives as
// many as it has lines.
std::size_t line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(PackageBuilder, FormsAssetAndUnknownLines) {
  const auto package =
      build_package(kValidInput, EvidenceClassification::Uncertain, sample_scope());
  // The error is streamed only when the assertion fails, which is the only time the result holds
  // one. A failed assertion also leaves the test before the result is dereferenced below.
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->objective, "Export reports\nRequested change: Add a CSV export button.");
  EXPECT_EQ(package->current_state, "Reports render on screen only.");
  // One line per listed fact, in the scope's order. The target E2 gets a line too, because the
  // scope lists it among the facts.
  EXPECT_EQ(package->relevant_assets,
            (std::vector<std::string>{
                "E1: Report table | state=WORKING | location=ui/reports",
                "E2: CSV export | state=NOT_PRESENT | location=ui/reports/export"}));
  EXPECT_EQ(package->constraints, std::vector<std::string>{"No new dependencies."});
  // Only the listed unknowns stand between the heading and the closing instruction, one to a line.
  EXPECT_EQ(package->work_unit,
            "Resolve the uncertainty required by: Add a CSV export button.\nKnown unknowns:\n"
            "U1: Row limit | Largest report size is unknown.\n"
            "Do not implement changes while the target state remains unknown.");
}

TEST(PackageBuilder, AssetLineOfFiftyFiveCharacters) {
  // The closing tag is part of the text searched for, so the edit hits E1's location and not E2's,
  // which goes on as ui/reports/export.
  const std::string input =
      with_edits({{"<location>ui/reports</location>", "<location>ui/toolbar</location>"},
                  {"<subject>Report table</subject>", "<subject>Export button</subject>"}});
  const auto package =
      build_package(input, EvidenceClassification::NewIncrement, {"E2", {"E1"}, {}, {}});
  ASSERT_TRUE(package) << package.error();
  // This has to stop the test, since the next lines index the first element.
  ASSERT_EQ(package->relevant_assets.size(), 1u);
  EXPECT_EQ(package->relevant_assets[0], "E1: Export button | state=WORKING | location=ui/toolbar");
  // 4 for "E1: ", 13 for the subject, 3 for the separator, 13 for the state, 3 for the separator
  // and 19 for the location make 55.
  EXPECT_EQ(package->relevant_assets[0].size(), 55u);
}

TEST(PackageBuilder, ChoosesTextsByClassification) {
  struct Row {
    EvidenceClassification classification;
    const char* allowed_scope;
    const char* work_unit;
    // Only the opening part of the acceptance text; the ending shared by the four rows is added in
    // the loop.
    const char* verification;
  };
  const Row rows[] = {
      {EvidenceClassification::Established,
       "Perform only the explicitly authorized requested change: Add a CSV export button.",
       "Execute only the requested change: Add a CSV export button.. Do not rebuild functionality "
       "established as existing.",
       "Verify the requested change without altering established existing functionality."},
      {EvidenceClassification::RestoreConnection,
       "Restore only the connection identified by target fact E2.",
       "Restore the connection required by: Add a CSV export button. Reuse existing capabilities "
       "and components; do not rebuild them.",
       "Verify that the connection is restored and that existing capability remains preserved."},
      {EvidenceClassification::NewIncrement,
       "Implement only the capability identified by target fact E2.",
       "Create the minimum new increment required by: Add a CSV export button.",
       "Verify that the requested increment is present and functional without adjacent changes."},
      {EvidenceClassification::Uncertain,
       "Inspect only what is necessary to resolve the state of target fact E2.",
       "Resolve the uncertainty required by: Add a CSV export button.\nKnown unknowns:\nNo "
       "additional known unknowns were provided.\nDo not implement changes while the target state "
       "remains unknown.",
       "Resolve the target uncertainty through verifiable evidence before implementation."},
  };
  // The leading line feed belongs to the expected text: the ending starts on a line of its own
  // after the row's verification sentence.
  const std::string pending =
      "\nIf verification requires unavailable hardware, credentials, human judgment, physical "
      "testing, or another capability unavailable to the executor, report that verification as "
      "pending external/user verification. Do not treat it as execution failure.";
  for (const Row& row : rows) {
    // The lists are empty although the input holds E1, E2 and U1. What goes into the package is
    // therefore decided by the scope and not by what the document contains, and the Uncertain row
    // shows the sentence written when no unknown is listed.
    const auto package = build_package(kValidInput, row.classification, {"E2", {}, {}, {}});
    ASSERT_TRUE(package) << package.error();
    EXPECT_EQ(package->allowed_scope, row.allowed_scope);
    EXPECT_EQ(package->work_unit, row.work_unit);
    EXPECT_EQ(package->acceptance, row.verification + pending);
    EXPECT_TRUE(package->relevant_assets.empty());
    EXPECT_TRUE(package->constraints.empty());
    // Two line feeds, whichever classification is chosen. The wording itself is not compared here,
    // so a change of wording that keeps the line count passes.
    EXPECT_EQ(line_count(package->forbidden_scope), 2u);
    EXPECT_TRUE(package->stop_conditions.starts_with("STOP immediately if:\n"));
    EXPECT_EQ(package->completion_report,
              "STATUS: PASS | STOP | FAIL\nCHANGED:\nVERIFIED:\nBLOCKER:");
  }
}

TEST(PackageBuilder, JoinsUnknownLinesWithoutTrailingLineFeed) {
  // The replacement ends with the closing tag it replaces, which puts U2 last inside the block.
  // Its subject and detail are padded with blanks and line feeds to show that both are trimmed
  // before they are joined.
  const std::string input =
      with_replaced("</known_unknowns>",
                    "<unknown id=\"U2\"><subject> Auth </subject><detail>\nToken "
                    "scope\n</detail></unknown></known_unknowns>");
  const auto package =
      build_package(input, EvidenceClassification::Uncertain, {"E2", {}, {}, {"U1", "U2"}});
  ASSERT_TRUE(package) << package.error();
  // The searched text runs from the heading to the closing instruction, so an extra line feed
  // after U2, which would leave an empty line there, makes the search fail.
  EXPECT_NE(package->work_unit.find("Known unknowns:\nU1: Row limit | Largest report size is "
                                    "unknown.\nU2: Auth | Token scope\nDo not implement"),
            std::string::npos)
      << package->work_unit;
}

TEST(PackageBuilder, AnIdListedTwiceGivesItsLineTwice) {
  // The lines follow the list as given, E2, E1, E2: the builder neither sorts the ids nor drops
  // repeats.
  const auto package = build_package(kValidInput, EvidenceClassification::Uncertain,
                                     {"E2", {"E2", "E1", "E2"}, {}, {"U1", "U1"}});
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->relevant_assets,
            (std::vector<std::string>{
                "E2: CSV export | state=NOT_PRESENT | location=ui/reports/export",
                "E1: Report table | state=WORKING | location=ui/reports",
                "E2: CSV export | state=NOT_PRESENT | location=ui/reports/export"}));
  EXPECT_NE(package->work_unit.find("U1: Row limit | Largest report size is unknown.\n"
                                    "U1: Row limit | Largest report size is unknown.\nDo not"),
            std::string::npos)
      << package->work_unit;
}

TEST(PackageBuilder, ConstraintFactsAreNoAssetsButMustBeComplete) {
  // E1 stays listed in the scope and only its type changes, so of the two listed facts E2 alone
  // gives an asset line.
  const std::string constraint_fact =
      with_replaced("<fact id=\"E1\" type=\"capability\">", "<fact id=\"E1\" type=\"constraint\">");
  const auto package =
      build_package(constraint_fact, EvidenceClassification::NewIncrement, sample_scope());
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->relevant_assets.size(), 1u);

  // The third argument is the text to edit, here the one already changed, so E1 is both a
  // constraint and without a usable location. A location of one blank counts as missing, and the
  // build fails even though E1 would have given no line.
  const auto blank = build_package(
      with_replaced("<location>ui/reports</location>", "<location> </location>", constraint_fact),
      EvidenceClassification::NewIncrement, sample_scope());
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "PackageBuilder could not resolve evidence fact 'E1'.");
}

TEST(PackageBuilder, ReportsFailuresInStepOrder) {
  // The order is target, user_intent, requested_change, current_state, facts, unknowns, and the
  // first step to fail gives the message. With E7 and U9 both absent, E7 is the one reported. A
  // target nested in another element is not found, the first of two user_intent elements is the
  // one read, and a type is compared untrimmed and quoted with its blank.
  const struct {
    std::string input;
    ReducedScope scope;
    std::string message;
  } cases[] = {
      {"<<", sample_scope(), "PackageBuilder received malformed XML."},
      {"<onsetra_input><x><target/></x></onsetra_input>", sample_scope(),
       "PackageBuilder could not find target."},
      {with_replaced("<user_intent>Export reports</user_intent>",
                     "<user_intent/><user_intent>x</user_intent>"),
       sample_scope(), "PackageBuilder could not read user_intent."},
      {with_replaced(">Add a CSV export button.<", "><"), sample_scope(),
       "PackageBuilder could not read requested_change."},
      {with_replaced("<current_state>Reports render on screen only.</current_state>", ""),
       sample_scope(), "PackageBuilder could not read current_state."},
      {std::string(kValidInput),
       {"E2", {"E1", "E7"}, {}, {"U9"}},
       "PackageBuilder could not resolve evidence fact 'E7'."},
      {with_replaced("type=\"capability\"", "type=\" capability\""), sample_scope(),
       "PackageBuilder received unsupported fact type ' capability'."},
      {with_replaced("type=\"capability\"", ""), sample_scope(),
       "PackageBuilder could not resolve evidence fact 'E1'."},
      {std::string(kValidInput),
       {"E2", {"E1"}, {}, {"U1", "U2"}},
       "PackageBuilder could not resolve unknown 'U2'."},
      // A fact outside known_evidence that comes first in the document is the
      // one that is read.
      {with_replaced("<target>",
                     "<target><fact id=\"E1\" type=\"capability\"><subject>s</subject></fact>"),
       sample_scope(), "PackageBuilder could not resolve evidence fact 'E1'."},
      {with_replaced("<known_evidence>",
                     "<known_evidence><w><unknown id=\"U1\"><subject>s</subject></unknown></w>"),
       sample_scope(), "PackageBuilder could not resolve unknown 'U1'."},
  };
  for (const auto& c : cases) {
    // The classification is NewIncrement in each case, so an unknown that cannot be resolved fails
    // the build there too, not just under Uncertain.
    const auto package = build_package(c.input, EvidenceClassification::NewIncrement, c.scope);
    ASSERT_FALSE(package) << c.message;
    EXPECT_EQ(package.error(), c.message);
  }
}

// Objective and current state are filled because the serializer refuses a package in which either
// is blank. The other fields stay empty, and tests set just what they look at.
WorkPackage minimal_package() {
  WorkPackage package;
  package.objective = "o";
  package.current_state = "c";
  return package;
}

TEST(PackageSerializer, WritesFixedLayout) {
  WorkPackage package = minimal_package();
  package.objective = " x ";
  package.relevant_assets = {"a1", "a2"};
  package.constraints = {"k"};
  package.work_unit = "line one\nline two";
  // The blanks around x must survive, the second line of the work unit must not be indented, and
  // empty fields must come out as an opening and a closing tag.
  const auto text = serialize_package(package);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<onsetra_package version=\"1.0\">\n"
            "  <objective> x </objective>\n"
            "  <current_state>c</current_state>\n"
            "  <relevant_assets>\n"
            "    <asset>a1</asset>\n"
            "    <asset>a2</asset>\n"
            "  </relevant_assets>\n"
            "  <constraints>\n"
            "    <constraint>k</constraint>\n"
            "  </constraints>\n"
            "  <allowed_scope></allowed_scope>\n"
            "  <forbidden_scope></forbidden_scope>\n"
            "  <work_unit>line one\nline two</work_unit>\n"
            "  <acceptance></acceptance>\n"
            "  <stop_conditions></stop_conditions>\n"
            "  <completion_report></completion_report>\n"
            "</onsetra_package>\n");
}

TEST(PackageSerializer, EmptyListsGiveFifteenLines) {
  const auto text = serialize_package(minimal_package());
  ASSERT_TRUE(text) << text.error();
  // The declaration, the root's two tags, two lines for each of the two empty lists and one for
  // each of the eight text fields: 1 + 2 + 4 + 8 = 15, each ending in a line feed.
  EXPECT_EQ(line_count(*text), 15u);
  EXPECT_NE(text->find("<relevant_assets>\n  </relevant_assets>\n"), std::string::npos);
}

TEST(PackageSerializer, RefusesBlankObjectiveBeforeBlankState) {
  // Blank covers more than ASCII white space: a no-break space (U+00A0) or an ideographic space
  // (U+3000) alone is refused as well.
  const struct {
    std::string objective;
    std::string current_state;
    std::string message;
  } cases[] = {
      {" \t\n", "", "Package objective cannot be empty."},
      {"o", "\u00A0", "Package current_state cannot be empty."},
      {"\u3000", "c", "Package objective cannot be empty."},
  };
  for (const auto& c : cases) {
    WorkPackage package = minimal_package();
    package.objective = c.objective;
    package.current_state = c.current_state;
    const auto text = serialize_package(package);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), c.message);
  }
}

TEST(EscapeXmlText, EscapesFiveCharactersInOnePass) {
  EXPECT_EQ(escape_xml_text("< & ' \" >"), "&lt; &amp; &apos; &quot; &gt;");
  // The entities take 4 + 5 + 6 + 6 + 4 = 25 bytes, and the four blanks between them make 29.
  EXPECT_EQ(escape_xml_text("< & ' \" >").size(), 29u);
  // An ampersand that already begins an entity is escaped like any other, and the one written out
  // is not escaped again.
  EXPECT_EQ(escape_xml_text("&amp;"), "&amp;amp;");
  EXPECT_EQ(escape_xml_text("tab\there\r\n\u00E9\x01"), "tab\there\r\n\u00E9\x01");
}

// Each set escapes a head of the one table: a value that must read back byte
// for byte also has its carriage returns escaped, and in an attribute its
// tabs and line feeds. The bytes stand across a block's edge, and the size
// measured is the size written.
TEST(XmlEscapes, EachSetEscapesItsOwnBytesAndNoOthers) {
  // Twelve bytes of padding put the nine special bytes at offsets 12 to 20, so an edge at offset
  // 16 falls between the double quote and the apostrophe.
  const std::string pad(12, 'x');
  const std::string text = pad + "&<>\"'\r\t\n\x01" + pad;
  const struct {
    XmlEscapes escapes;
    std::string_view escaped;
  } cases[] = {
      {XmlEscapes::Markup, "&amp;&lt;&gt;&quot;&apos;\r\t\n\x01"},
      {XmlEscapes::ElementText, "&amp;&lt;&gt;&quot;&apos;&#13;\t\n\x01"},
      {XmlEscapes::AttributeValue, "&amp;&lt;&gt;&quot;&apos;&#13;&#9;&#10;\x01"},
  };
  for (const auto& c : cases) {
    std::string expected = pad;
    expected.append(c.escaped).append(pad);
    std::string written;
    append_escaped(written, text, c.escapes);
    EXPECT_EQ(written, expected) << static_cast<int>(c.escapes);
    // The sizes with padding are 53, 57 and 64. A byte added to a set must be counted here as well
    // as written, or the two disagree.
    EXPECT_EQ(escaped_size(text, c.escapes), expected.size()) << static_cast<int>(c.escapes);
  }
}

// The escaping of a text one byte at a time: what the block-at-a-time scan
// must agree with.
std::string reference_escape(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      // Control bytes and bytes above 0x7F pass through unchanged, so the near misses used below
      // must come out as they went in.
      default:
        escaped += c;
    }
  }
  return escaped;
}

TEST(EscapeXmlText, AgreesWithAByteByByteEscapeWhereverTheByteStands) {
  // The five bytes, and near misses that share their low bits.
  const std::string probes = "&<>\"'f.|\xA6\xBC\xA2";
  // 0xA6 differs from the ampersand, 0x26, only in the top bit, and the letter f, 0x66, only in
  // the next one. A scan that compared just the low bits would escape them wrongly. Lengths from 1
  // to 40 also cover texts too short for a whole block and tails of many sizes.
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char probe : probes) {
        std::string text(length, 'x');
        text[at] = probe;
        // With length 20 and position 3 the second byte lands at 16. In the middle of an odd
        // length both positions are the same and the text holds a single probe.
        text[length - 1 - at] = probe;  // a second one, on the other side of a block edge
        // The probe is printed as a number because some are not printable alone; where char is
        // signed, 0xA6 shows as -90.
        EXPECT_EQ(escape_xml_text(text), reference_escape(text))
            << "length " << length << ", byte " << int(probe) << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace onsetra
