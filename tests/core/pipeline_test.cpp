// Whole runs: the no-work decision, failures passed on unchanged, and the exact
// bytes of one package per classification against committed golden files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/evidence_classifier.h"
#include "core/package_pipeline.h"
#include "support/file_text.h"
#include "support/sample_input.h"
#include "support/stage_by_stage.h"

namespace onsetra {
namespace {

using testing::first_difference;
using testing::input_with_target;
using testing::read_file;
using testing::run_stages_on_text;
using testing::with_replaced;

struct GoldenCase {
  const char* name;
  EvidenceClassification classification;
};

class GoldenPackage : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenPackage, MatchesCommittedBytes) {
  const std::string name = GetParam().name;
  const std::string input =
      read_file(std::string(ONSETRA_SOURCE_DIR) + "/examples/" + name + ".xml");
  ASSERT_FALSE(input.empty());
  const std::string golden =
      read_file(std::string(ONSETRA_SOURCE_DIR) + "/tests/golden/" + name + ".package.xml");
  const PipelineResult result = run_pipeline(input, /*user_override=*/true);
  ASSERT_TRUE(std::holds_alternative<PackageReady>(result));
  const std::string& text = std::get<PackageReady>(result).package_text;
  EXPECT_TRUE(text == golden) << first_difference(golden, text);
  // The package carries the classification the example is written for.
  EXPECT_EQ(std::get<PackageReady>(result).classification, GetParam().classification);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, GoldenPackage,
    ::testing::Values(GoldenCase{"established", EvidenceClassification::Established},
                      GoldenCase{"restore-connection", EvidenceClassification::RestoreConnection},
                      GoldenCase{"new-increment", EvidenceClassification::NewIncrement},
                      GoldenCase{"uncertain", EvidenceClassification::Uncertain}),
    [](const ::testing::TestParamInfo<GoldenCase>& param_info) {
      std::string name = param_info.param.name;
      std::erase(name, '-');
      return name;
    });

TEST(Pipeline, EstablishedNeedsOverride) {
  const std::string input = input_with_target("capability", "WORKING");
  EXPECT_EQ(run_pipeline(input, false), PipelineResult{NoWorkRequired{}});
  const PipelineResult continued = run_pipeline(input, true);
  ASSERT_TRUE(std::holds_alternative<PackageReady>(continued));
  EXPECT_NE(std::get<PackageReady>(continued).package_text.find(
                "<allowed_scope>Perform only the explicitly authorized requested change: "),
            std::string::npos);
}

TEST(Pipeline, OverrideChangesNothingForOtherClassifications) {
  for (const char* state : {"EXISTS", "NOT_PRESENT", "UNKNOWN", "PREVIOUSLY_WORKING"}) {
    const std::string input = input_with_target("capability", state);
    const PipelineResult off = run_pipeline(input, false);
    EXPECT_TRUE(std::holds_alternative<PackageReady>(off)) << state;
    EXPECT_EQ(off, run_pipeline(input, true)) << state;
  }
}

TEST(Pipeline, PassesFirstFailureOnUnchanged) {
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {with_replaced("<fact id=\"E1\"", "<fact id=\"E2\""), "Duplicate evidence id 'E2'."},
      {input_with_target("constraint", "WORKING"), "target_ref cannot reference a constraint."},
      {"", "Malformed XML: no element found at line 1, column 1"},
  };
  for (const auto& c : cases) {
    // Each fails before its target is classified.
    const PipelineResult expected = Failed{c.message, std::nullopt};
    EXPECT_EQ(run_pipeline(c.input, false), expected);
    EXPECT_EQ(run_pipeline(c.input, true), expected);
  }
}

// The check must never accept what the run (going on past an established
// target) refuses, nor refuse with another message. The decoys below pass
// validation, which looks only inside the blocks, and fail when the package
// is built, which takes the first element with the listed id.
TEST(Pipeline, CheckAgreesWithTheRun) {
  const struct {
    std::string input;
    std::string refusal;  // empty when both accept
  } cases[] = {
      {std::string(testing::kValidInput), ""},
      {input_with_target("capability", "WORKING"), ""},
      {with_replaced("<known_evidence>",
                     "<fact id=\"E2\" type=\"capability\"><subject>Decoy</subject>"
                     "<state>NOT_PRESENT</state><location> </location></fact><known_evidence>"),
       "PackageBuilder could not resolve evidence fact 'E2'."},
      {with_replaced("<known_unknowns>",
                     "<unknown id=\"U1\"><subject>Decoy</subject><detail/></unknown>"
                     "<known_unknowns>"),
       "PackageBuilder could not resolve unknown 'U1'."},
      {with_replaced("<fact id=\"E1\"", "<fact id=\"E2\""), "Duplicate evidence id 'E2'."},
  };
  for (const auto& c : cases) {
    const auto checked = check_input(c.input);
    const PipelineResult run = run_pipeline(c.input, true);
    if (c.refusal.empty()) {
      ASSERT_TRUE(checked.has_value()) << c.input << checked.error();
      ASSERT_TRUE(std::holds_alternative<PackageReady>(run)) << c.input;
      EXPECT_EQ(*checked, std::get<PackageReady>(run).classification);
    } else {
      EXPECT_EQ(checked, std::unexpected(c.refusal)) << c.input;
      ASSERT_TRUE(std::holds_alternative<Failed>(run)) << c.input;
      EXPECT_EQ(std::get<Failed>(run).message, c.refusal);
    }
  }
}

// The check's answer from the stages reading the text each in place: the
// classification of a package made past an established target, or the
// refusal.
std::expected<EvidenceClassification, std::string> checked_by_stages(std::string_view input) {
  PipelineResult result = run_stages_on_text(input, /*user_override=*/true);
  if (auto* failed = std::get_if<Failed>(&result)) return std::unexpected(failed->message);
  return std::get<PackageReady>(result).classification;
}

// A run drops its text once read; the tree it reads instead must give every
// stage the same answers, refusals included, as the stages reading the text
// itself in place.
TEST(Pipeline, HandedOverTextGivesTheSameResult) {
  const std::vector<std::string> inputs = {
      std::string(testing::kValidInput),
      input_with_target("capability", "WORKING"),
      input_with_target("connection", "UNKNOWN"),
      with_replaced("<subject>CSV export</subject>",
                    "<subject>CSV &amp; <![CDATA[<TSV>]]>\r\n</subject>"),
      with_replaced("<fact id=\"E1\"", "<fact id=\"E2\""),
      with_replaced("<known_unknowns>",
                    "<unknown id=\"U1\"><subject>Decoy</subject><detail/></unknown>"
                    "<known_unknowns>"),
      "<onsetra_input version=\"1.2\"><unclosed></onsetra_input>",
      "",
  };
  for (const std::string& input : inputs) {
    for (const bool user_override : {false, true}) {
      EXPECT_EQ(run_pipeline(input, user_override), run_stages_on_text(input, user_override))
          << input;
    }
    EXPECT_EQ(check_input(input), checked_by_stages(input)) << input;
  }
}

TEST(Pipeline, LargeDocumentStaysLinear) {
  // 20,000 facts and unknowns: a walk per listed id would take minutes here.
  std::string evidence, unknowns;
  for (int i = 1; i <= 20'000; ++i) {
    const std::string n = std::to_string(i);
    evidence.append("<fact id=\"E").append(n).append("\" type=\"connection\"><subject>s");
    evidence.append(n).append("</subject><state>NOT_PRESENT</state><location>l</location></fact>");
    unknowns += "<unknown id=\"U" + n + "\"><subject>u</subject><detail>d</detail></unknown>";
  }
  const std::string input =
      "<onsetra_input version=\"1.2\"><target><executor>WORK</executor><user_intent>i</user_intent>"
      "</target><current_state>c</current_state><requested_change target_ref=\"E20000\">r"
      "</requested_change><known_evidence>" +
      evidence +
      "</known_evidence><known_constraints/>"
      "<known_unknowns>" +
      unknowns + "</known_unknowns></onsetra_input>";
  const PipelineResult result = run_pipeline(input, false);
  ASSERT_TRUE(std::holds_alternative<PackageReady>(result));
  const std::string& text = std::get<PackageReady>(result).package_text;
  EXPECT_NE(
      text.find(
          "<asset>E20000: s20000 | state=NOT_PRESENT | location=l</asset>\n  </relevant_assets>"),
      std::string::npos);
}

}  // namespace
}  // namespace onsetra
