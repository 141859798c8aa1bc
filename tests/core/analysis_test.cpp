// Classification of the target fact and reduction of the scope.
#include <gtest/gtest.h>

#include "core/evidence_classifier.h"
#include "core/scope_reducer.h"
#include "support/sample_input.h"

namespace onsetra {
namespace {

using testing::input_with_target;
using testing::target_fact;
using testing::with_edits;
using testing::with_replaced;
using testing::with_target_fact;

// expected holds either a classification or the exact error message, so accepted and refused
// inputs share one table.
struct ClassificationCase {
  std::string name;
  std::string input;
  std::expected<EvidenceClassification, std::string> expected;
};

class Classification : public ::testing::TestWithParam<ClassificationCase> {};

// Comparing two std::expected objects checks the kind of result as well as its content: a row that
// expects an error fails if any classification comes back.
TEST_P(Classification, ClassifiesTargetFact) {
  EXPECT_EQ(classify_evidence(GetParam().input), GetParam().expected);
}

using enum EvidenceClassification;
// Wraps the text in std::string to match the error type of expected; the bare pointer would give
// std::unexpected<const char*>.
std::unexpected<std::string> error(const char* message) {
  return std::unexpected(std::string(message));
}

// The types differ at EXISTS: a capability needs its connection restored, while a connection is
// already established. Line breaks around a state are trimmed, but case counts and text after a
// comment is not read. A constraint or a missing type is reported before the state is looked at.
// Facts are found at any depth and the first match wins, so the wrapped E2 beats the later one,
// whereas a nested requested_change is not found. target_ref is compared untrimmed, and an empty
// one can match an empty id. Case names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, Classification,
    ::testing::Values(
        ClassificationCase{"CapabilityWorking", input_with_target("capability", "WORKING"),
                           Established},
        ClassificationCase{"CapabilityExists", input_with_target("capability", "EXISTS"),
                           RestoreConnection},
        ClassificationCase{"CapabilityPreviously",
                           input_with_target("capability", "PREVIOUSLY_WORKING"),
                           RestoreConnection},
        ClassificationCase{"CapabilityNotPresent", input_with_target("capability", "NOT_PRESENT"),
                           NewIncrement},
        ClassificationCase{"CapabilityUnknown", input_with_target("capability", "UNKNOWN"),
                           Uncertain},
        ClassificationCase{"ConnectionWorking", input_with_target("connection", "WORKING"),
                           Established},
        ClassificationCase{"ConnectionExists", input_with_target("connection", "EXISTS"),
                           Established},
        ClassificationCase{"ConnectionPreviously",
                           input_with_target("connection", "PREVIOUSLY_WORKING"),
                           RestoreConnection},
        ClassificationCase{"ConnectionNotPresent", input_with_target("connection", "NOT_PRESENT"),
                           NewIncrement},
        ClassificationCase{"ConnectionUnknown", input_with_target("connection", "UNKNOWN"),
                           Uncertain},
        ClassificationCase{"StateWithLineBreaks", input_with_target("capability", "\nWORKING\n"),
                           Established},
        ClassificationCase{"StateLowerCase", input_with_target("capability", "working"),
                           error("Target fact cannot be classified.")},
        ClassificationCase{"TypeCapitalised", input_with_target("Capability", "WORKING"),
                           error("Target fact cannot be classified.")},
        ClassificationCase{
            "NoState",
            with_target_fact(
                R"(<fact id="E2" type="capability"><subject>s</subject><location>l</location></fact>)"),
            error("Target fact cannot be classified.")},
        ClassificationCase{"EmptyState", input_with_target("capability", ""),
                           error("Target fact cannot be classified.")},
        ClassificationCase{"StateAfterComment", input_with_target("capability", "<!--c-->WORKING"),
                           error("Target fact cannot be classified.")},
        ClassificationCase{"ConstraintWhateverState", input_with_target("constraint", "bogus"),
                           error("target_ref cannot reference a constraint.")},
        ClassificationCase{"NoType",
                           with_target_fact(R"(<fact id="E2"><state>nonsense</state></fact>)"),
                           error("Target fact has no type.")},
        ClassificationCase{
            "FirstMatchWins",
            with_replaced("<known_evidence>", "<known_evidence><wrap>" +
                                                  target_fact("connection", "EXISTS") + "</wrap>"),
            Established},
        ClassificationCase{
            "RequestedChangeNested",
            with_replaced(
                "<requested_change target_ref=\"E2\">Add a CSV export button.</requested_change>",
                "<x><requested_change target_ref=\"E2\"/></x>"),
            error("EvidenceClassifier could not find requested_change.")},
        ClassificationCase{"NoTargetRef", with_replaced(" target_ref=\"E2\"", ""),
                           error("EvidenceClassifier could not find target_ref.")},
        ClassificationCase{"EmptyTargetRefUnresolved",
                           with_replaced("target_ref=\"E2\"", "target_ref=\"\""),
                           error("EvidenceClassifier could not resolve target_ref.")},
        ClassificationCase{"EmptyTargetRefMatchesEmptyId",
                           with_edits({{"<fact id=\"E2\"", "<fact id=\"\""},
                                       {"target_ref=\"E2\"", "target_ref=\"\""}}),
                           NewIncrement},
        ClassificationCase{"TargetRefNotTrimmed",
                           with_replaced("target_ref=\"E2\"", "target_ref=\" E2\""),
                           error("EvidenceClassifier could not resolve target_ref.")},
        ClassificationCase{"Malformed", "<a>",
                           error("EvidenceClassifier received malformed XML.")}),
    testing::case_name<ClassificationCase>);

// Feeds reduce_scope a document with a padded reference and a repeated id, to show that it
// collects what stands there without judging it.
TEST(ScopeReduction, ListsIdsByPlaceAndTrimsConstraints) {
  // Of the additions to known_evidence, the last fact alone is listed. The first has no id, E8
  // belongs to a note, and E9 sits inside a wrapper instead of directly in the block.
  const std::string input = with_edits({
      {"target_ref=\"E2\"", "target_ref=\" E2 \""},
      {"</known_evidence>",
       R"(<fact type="capability"/><note id="E8"/><wrap><fact id="E9"/></wrap>)"
       R"(<fact id="E1" type="constraint"/></known_evidence>)"},
      {"<known_constraints>No new dependencies.</known_constraints>",
       "<known_constraints>\n   First line.\n   Second line.\u3000\n</known_constraints>"},
  });
  const auto scope = reduce_scope(input);
  // Without a value, the reads through scope below would be undefined, so a failure has to end the
  // test here.
  ASSERT_TRUE(scope) << scope.error();
  // The spaces stay, and no fact has the id " E2 ": the reference is passed on without being
  // trimmed or resolved.
  EXPECT_EQ(scope->target_ref, " E2 ");
  // Ids come in document order and repeats are kept, hence E1 twice; a fact of type constraint
  // counts like the others.
  EXPECT_EQ(scope->evidence_ids, (std::vector<std::string>{"E1", "E2", "E1"}));
  // The block becomes one entry, not one for each line. Trimming takes the line feeds and the
  // ideographic space U+3000 off the ends but leaves the line break and indent in the middle.
  EXPECT_EQ(scope->constraints, std::vector<std::string>{"First line.\n   Second line."});
  EXPECT_EQ(scope->unknown_ids, std::vector<std::string>{"U1"});
}

TEST(ScopeReduction, EmptyBlocksGiveEmptyLists) {
  // Four ways to have no constraint. In the last two, text does follow, but after a comment or an
  // element, and only text at the start of the block is read. The result must be an empty list,
  // not a list with one empty string.
  for (const char* constraints :
       {"<known_constraints/>", "<known_constraints> \n </known_constraints>",
        "<known_constraints><!-- c -->text</known_constraints>",
        "<known_constraints><b/>text</known_constraints>"}) {
    // The unknown without an id and the element that is not an unknown stand before U1, so
    // skipping them must not end the search.
    const std::string input = with_edits({
        {"<known_unknowns>", "<known_unknowns><unknown/><other id=\"U5\"/>"},
        {"<known_constraints>No new dependencies.</known_constraints>", constraints},
    });
    const auto scope = reduce_scope(input);
    ASSERT_TRUE(scope) << scope.error();
    EXPECT_TRUE(scope->constraints.empty()) << constraints;
    EXPECT_EQ(scope->unknown_ids, std::vector<std::string>{"U1"});
  }
}

TEST(ScopeReduction, ReportsFirstMissingBlockInItsOwnOrder) {
  // Renames both tags of each block, so the XML stays well formed and the blocks are missing
  // rather than the document malformed.
  const std::string no_evidence_no_unknowns = with_edits({{"</known_evidence>", "</y>"},
                                                          {"<known_evidence>", "<y>"},
                                                          {"</known_unknowns>", "</x>"},
                                                          {"<known_unknowns>", "<x>"}});
  // The row without evidence and unknowns is the one that tests precedence: both blocks are gone
  // and known_evidence is named. The others carry one fault each. Removing the target_ref
  // attribute gives a different message from removing the element that holds it.
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"<a", "ScopeReducer received malformed XML."},
      {with_replaced(
           R"(<requested_change target_ref="E2">Add a CSV export button.</requested_change>)",
           "<other/>"),
       "ScopeReducer could not find requested_change."},
      {with_replaced(" target_ref=\"E2\"", ""), "ScopeReducer could not find target_ref."},
      {no_evidence_no_unknowns, "ScopeReducer could not find known_evidence."},
      {with_replaced("<known_constraints>No new dependencies.</known_constraints>", ""),
       "ScopeReducer could not find known_constraints."},
      {with_edits({{"</known_unknowns>", "</x>"}, {"<known_unknowns>", "<x>"}}),
       "ScopeReducer could not find known_unknowns."},
  };
  for (const auto& c : cases) {
    const auto scope = reduce_scope(c.input);
    // error() may be read only when there is no value, so an unexpected success has to stop the
    // test before the comparison.
    ASSERT_FALSE(scope) << c.message;
    EXPECT_EQ(scope.error(), c.message);
  }
}

}  // namespace
}  // namespace onsetra
