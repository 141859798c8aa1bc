/*
 * Checks that validate_input accepts a well-formed document and otherwise returns the message of
 * one fault. Nearly every row starts from the valid sample and edits its text, so a row shows just
 * the part that differs. The edits can be nested, with the result of one passed as the base of the
 * next, to place two faults in one document. Such rows fix the order of the checks: required
 * blocks, then the target, the evidence, target_ref and finally the unknowns. A change to that
 * order alters which message users see and fails here.
 */
#include "core/input_validator.h"

#include <gtest/gtest.h>

#include "support/sample_input.h"

namespace onsetra {
namespace {

using testing::kValidInput;
using testing::with_edits;
using testing::with_replaced;

// One document and its outcome. The name becomes part of the test's name, so it must be unique in
// the table and use characters GoogleTest permits there.
struct ValidationCase {
  std::string name;
  std::string input;
  std::string expected;  // empty: the document is accepted
};

class Validation : public ::testing::TestWithParam<ValidationCase> {};

// An empty expected text selects the accepting branch, so a row that should be refused must state
// its full message; left empty, it would demand acceptance.
TEST_P(Validation, ReportsFirstFaultOrAccepts) {
  const auto result = validate_input(GetParam().input);
  if (GetParam().expected.empty()) {
    EXPECT_TRUE(result) << result.error();
  } else {
    // Ends the test if the document was accepted, because error() must not be read from a result
    // that holds a value.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), GetParam().expected);
  }
}

// Replaces the whole fact E1 so a row can show one fact's fault.
std::string with_fact(std::string_view fact) {
  // The raw string has to equal the sample's text for E1, line breaks and indent included, or
  // there is nothing to replace; a change to the sample's layout must be repeated here. E2 stays
  // in place and target_ref still points to it, so the new fact's fault is the only one.
  return with_replaced(R"(<fact id="E1" type="capability">
      <subject>Report table</subject>
      <state>WORKING</state>
      <location>ui/reports</location>
    </fact>)",
                       fact);
}

std::string with_unknown(std::string_view unknown) {
  // Has to match the sample's U1 character by character, as in with_fact. An empty argument leaves
  // known_unknowns without children, which the EmptyUnknowns row expects to be accepted.
  return with_replaced(R"(<unknown id="U1">
      <subject>Row limit</subject>
      <detail>Largest report size is unknown.</detail>
    </unknown>)",
                       unknown);
}

// Copy of the sample's target block, used to take it out, to move it into current_state and to
// build a document by hand. It is a std::string so that literals can be joined to it with +.
const std::string kTarget = R"(<target>
    <executor>CODEX</executor>
    <user_intent>Export reports</user_intent>
  </target>)";

// Rows with two faults show which one wins. Without target and with a second current_state, the
// missing target is named. E2 put in E1's place without a type is faulted for the type, before the
// later E2 counts as a repeat. Ids are compared as text: E02 has a valid form but matches no fact,
// and U1 has the wrong form for a target_ref. States and texts are trimmed, no-break spaces
// included, but ids and the version are not. A blank first user_intent is not rescued by a second.
// The doctype is 24 characters long, so column 24 is its closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Document, Validation,
    ::testing::Values(
        ValidationCase{"Valid", std::string(kValidInput), ""},
        ValidationCase{
            "RootOnsetraPackage",
            with_edits({{"</onsetra_input>", "</onsetra_package>"},
                        {"<onsetra_input version=\"1.2\">", "<onsetra_package version=\"9\">"}}),
            "Root element must be <onsetra_input>."},
        ValidationCase{"RootWithPrefix",
                       with_edits({{"<onsetra_input version=\"1.2\">",
                                    "<in:onsetra_input xmlns:in=\"urn:x\" version=\"1.2\">"},
                                   {"</onsetra_input>", "</in:onsetra_input>"}}),
                       ""},
        ValidationCase{"NoVersion", with_replaced(" version=\"1.2\"", ""),
                       "onsetra_input version must be 1.2."},
        ValidationCase{"Version13", with_replaced("\"1.2\"", "\"1.3\""),
                       "onsetra_input version must be 1.2."},
        ValidationCase{"Version120", with_replaced("\"1.2\"", "\"1.20\""),
                       "onsetra_input version must be 1.2."},
        ValidationCase{"VersionTrailingSpace", with_replaced("\"1.2\"", "\"1.2 \""),
                       "onsetra_input version must be 1.2."},
        ValidationCase{"EmptyRoot", "<onsetra_input version=\"1.2\"/>",
                       "Missing required block <target>."},
        ValidationCase{"TableOrderDecides",
                       with_replaced(kTarget, "<current_state>again</current_state>"),
                       "Missing required block <target>."},
        ValidationCase{
            "DuplicateBlock",
            with_replaced("<known_constraints>", "<known_constraints/><known_constraints>"),
            "Duplicate required block <known_constraints>."},
        ValidationCase{
            "NestedBlockDoesNotCount",
            with_edits({{"<current_state>Reports render on screen only.</current_state>", ""},
                        {kTarget, "<current_state>" + kTarget + "</current_state>"}}),
            "Missing required block <target>."},
        ValidationCase{"NoExecutor", with_replaced("<executor>CODEX</executor>", ""),
                       "Missing <executor> inside <target>."},
        ValidationCase{"ExecutorLowerCase", with_replaced(">CODEX<", ">codex<"),
                       "executor must be CODEX, WORK, or CODEX_OR_WORK."},
        ValidationCase{"ExecutorBetweenLineFeeds", with_replaced(">CODEX<", ">\n  WORK\n<"), ""},
        ValidationCase{"ExecutorBeforeUserIntent",
                       with_edits({{">CODEX<", ">CODEX WORK<"},
                                   {"<user_intent>Export reports</user_intent>", ""}}),
                       "executor must be CODEX, WORK, or CODEX_OR_WORK."},
        ValidationCase{"NoUserIntent",
                       with_replaced("<user_intent>Export reports</user_intent>", ""),
                       "Missing <user_intent> inside <target>."},
        ValidationCase{
            "BlankUserIntent",
            with_replaced("<user_intent>Export reports</user_intent>",
                          "<user_intent> \u00A0</user_intent><user_intent>x</user_intent>"),
            "user_intent must not be empty."},
        ValidationCase{"BothTextsBlankNamesCurrentState",
                       with_edits({{">Reports render on screen only.<", "><"},
                                   {">Add a CSV export button.<", "> <"}}),
                       "current_state must not be empty."},
        ValidationCase{"BlankRequestedChange",
                       with_replaced(">Add a CSV export button.<", "><!--x-->text<"),
                       "requested_change must not be empty."},
        ValidationCase{"WrongChildInEvidence",
                       with_replaced("</known_evidence>", "<note/></known_evidence>"),
                       "known_evidence may contain only <fact> elements."},
        ValidationCase{"FactWithoutId", with_fact(R"(<fact type="capability"/>)"),
                       "Every fact must have an id."},
        ValidationCase{"FactIdAlone", with_fact(R"(<fact id="E"/>)"),
                       "Invalid evidence id 'E'. Expected E followed by digits."},
        ValidationCase{"FactIdLeadingSpace", with_fact(R"(<fact id=" E1"/>)"),
                       "Invalid evidence id ' E1'. Expected E followed by digits."},
        ValidationCase{"FactIdLowerCase", with_fact(R"(<fact id="e1"/>)"),
                       "Invalid evidence id 'e1'. Expected E followed by digits."},
        ValidationCase{"FaultyFactReportedAtItsPlace", with_fact(R"(<fact id="E2"/>)"),
                       "Fact E2 must have a type."},
        ValidationCase{"FactWithoutType", with_fact(R"(<fact id="E1"/>)"),
                       "Fact E1 must have a type."},
        ValidationCase{"FactTypeCapitalised", with_fact(R"(<fact id="E1" type="Capability"/>)"),
                       "Invalid type 'Capability' in fact E1."},
        ValidationCase{
            "FactWithoutLocation",
            with_fact(
                R"(<fact id="E1" type="connection"><subject>s</subject><state>EXISTS</state><detail>d</detail></fact>)"),
            "Fact E1 is missing <location>."},
        ValidationCase{
            "FactBlankFirstSubject",
            with_fact(
                R"(<fact id="E1" type="connection"><subject> </subject><subject>s</subject></fact>)"),
            "Fact E1 has an empty <subject>."},
        ValidationCase{
            "FactStateLowerCase",
            with_fact(
                R"(<fact id="E1" type="connection"><subject>s</subject><state> working </state><location>l</location></fact>)"),
            "Invalid state 'working' in fact E1."},
        ValidationCase{"FactStateNoBreakSpace",
                       with_fact("<fact id=\"E1\" "
                                 "type=\"constraint\"><subject>s</subject><state>WORKING\u00A0</"
                                 "state><location>l</location></fact>"),
                       ""},
        ValidationCase{"NoTargetRef", with_replaced(" target_ref=\"E2\"", ""),
                       "requested_change must have a target_ref."},
        ValidationCase{"TargetRefUnknownId",
                       with_replaced("target_ref=\"E2\"", "target_ref=\"U1\""),
                       "Invalid target_ref 'U1'. Expected E followed by digits."},
        ValidationCase{"TargetRefLeadingZero",
                       with_replaced("target_ref=\"E2\"", "target_ref=\"E02\""),
                       "target_ref 'E02' does not reference an existing fact."},
        ValidationCase{"EmptyEvidence",
                       "<onsetra_input version=\"1.2\">" + kTarget +
                           "<current_state>c</current_state><requested_change "
                           "target_ref=\"E1\">r</requested_change><known_evidence/>"
                           "<known_constraints/><known_unknowns/></onsetra_input>",
                       "target_ref 'E1' does not reference an existing fact."},
        ValidationCase{
            "BadFactBeforeBadTargetRef",
            with_replaced("target_ref=\"E2\"", "target_ref=\"x\"", with_fact(R"(<fact id="E1"/>)")),
            "Fact E1 must have a type."},
        ValidationCase{
            "BadTargetRefBeforeBadUnknown",
            with_replaced("target_ref=\"E2\"", "target_ref=\"E9\"", with_unknown("<unknown/>")),
            "target_ref 'E9' does not reference an existing fact."},
        ValidationCase{"WrongChildInUnknowns",
                       with_replaced("</known_unknowns>", "<fact/></known_unknowns>"),
                       "known_unknowns may contain only <unknown> elements."},
        ValidationCase{"UnknownWithoutId", with_unknown("<unknown/>"),
                       "Every unknown must have an id."},
        ValidationCase{"UnknownWithEvidenceId", with_unknown(R"(<unknown id="E1"/>)"),
                       "Invalid unknown id 'E1'. Expected U followed by digits."},
        ValidationCase{
            "DuplicateUnknown",
            with_replaced(
                "</known_unknowns>",
                R"(<unknown id="U1"><subject>s</subject><detail>d</detail></unknown></known_unknowns>)"),
            "Duplicate unknown id 'U1'."},
        ValidationCase{"UnknownWithoutDetail",
                       with_unknown(R"(<unknown id="U1"><subject>s</subject></unknown>)"),
                       "Unknown U1 is missing <detail>."},
        ValidationCase{
            "UnknownBlankSubject",
            with_unknown(
                R"(<unknown id="U1"><subject><!-- x --></subject><detail>d</detail></unknown>)"),
            "Unknown U1 has an empty <subject>."},
        ValidationCase{
            "ExtrasAccepted",
            with_replaced("<known_constraints>No new dependencies.</known_constraints>",
                          "<known_constraints>  </known_constraints><extra a=\"b\"/>",
                          with_replaced("</known_evidence>",
                                        "text <!-- c --> <?pi?></known_evidence>",
                                        with_replaced("<state>WORKING</state>",
                                                      "<state>WORKING</state><detail>x</detail>"))),
            ""},
        ValidationCase{"EmptyUnknowns", with_unknown(""), ""},
        ValidationCase{
            "DoctypeRefused", "<!DOCTYPE onsetra_input>" + std::string(kValidInput).substr(39),
            "Malformed XML: document type declaration is not allowed at line 1, column 24"},
        ValidationCase{"NotXml", "hello", "Malformed XML: syntax error at line 1, column 1"}),
    testing::case_name<ValidationCase>);

// Runs in a suite named plainly Validation, while the table above runs as Document/Validation, so
// the shared name does not clash. Kept apart from the table because the two documents show one
// rule from both sides: where the repeat is noticed, and what it takes precedence over.
TEST(Validation, ReportsSecondOccurrenceOfDuplicateFactId) {
  // The new fact is complete, unlike the one in the FaultyFactReportedAtItsPlace row, so
  // validation gets past it and reaches the second E2.
  const auto result = validate_input(with_fact(R"(<fact id="E2" type="capability">
      <subject>x</subject><state>WORKING</state><location>y</location></fact>)"));
  // E2 first appears at the replaced fact, so the original E2 is the repeat.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Duplicate evidence id 'E2'.");

  // The added fact has two faults, a used id and no type. The expected message names the id, so
  // the check for repeats has to come before the check of the type; swapping them would give "Fact
  // E1 must have a type."
  const auto untyped =
      validate_input(with_replaced("</known_evidence>", R"(<fact id="E1"/></known_evidence>)"));
  ASSERT_FALSE(untyped);
  EXPECT_EQ(untyped.error(), "Duplicate evidence id 'E1'.");
}

}  // namespace
}  // namespace onsetra
