// Hostile and once-failing inputs. Every file tests/regressions/NAME.xml is run
// with the override off and on; NAME.expected holds the result without the
// override ("PackageReady", "NoWorkRequired" or "Failed: " and the message).
// Inputs too large to commit are built here instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/package_pipeline.h"
#include "core/xml_reader.h"
#include "support/file_text.h"
#include "support/sample_input.h"

namespace onsetra {
namespace {

using xml::read_xml;

using testing::read_file;
using testing::with_replaced;

// Gives the same wording as the .expected files, so one string comparison checks both the kind of
// result and the exact failure message.
std::string describe(const PipelineResult& result) {
  if (std::holds_alternative<PackageReady>(result)) return "PackageReady";
  if (std::holds_alternative<NoWorkRequired>(result)) return "NoWorkRequired";
  return "Failed: " + std::get<Failed>(result).message;
}

// What every run must hold, whatever its input.
void expect_sound(const PipelineResult& result, bool user_override) {
  // A ready package must parse again as XML, not only begin and end correctly. With the override
  // on, NoWorkRequired is never a valid result, and a failure must carry a message.
  if (const auto* ready = std::get_if<PackageReady>(&result)) {
    EXPECT_TRUE(ready->package_text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_TRUE(ready->package_text.ends_with("</onsetra_package>\n"));
    const auto package = read_xml(ready->package_text);
    EXPECT_TRUE(package) << package.error();
  } else if (std::holds_alternative<NoWorkRequired>(result)) {
    EXPECT_FALSE(user_override);
  } else {
    EXPECT_FALSE(std::get<Failed>(result).message.empty());
  }
}

std::vector<std::string> regression_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ONSETRA_SOURCE_DIR) +
                                                               "/tests/regressions")) {
    if (entry.path().extension() == ".xml") names.push_back(entry.path().stem().string());
  }
  // directory_iterator gives entries in no specified order; sorting keeps the order of the cases
  // the same on every machine.
  std::sort(names.begin(), names.end());
  return names;
}

class RegressionInput : public ::testing::TestWithParam<std::string> {};

TEST_P(RegressionInput, EndsInItsRecordedResult) {
  // The base has no extension, and each one is appended as text. A name with a dot in it, such as
  // "a.b", therefore keeps its ".b", which replace_extension would drop.
  const std::filesystem::path base =
      std::filesystem::path(ONSETRA_SOURCE_DIR) / "tests" / "regressions" / GetParam();
  const std::string input = read_file(base.string() + ".xml");
  std::string expected = read_file(base.string() + ".expected");
  ASSERT_FALSE(expected.empty()) << "no " << GetParam() << ".expected beside the input";
  // Takes off one final newline only, since the message from describe has none; further blank
  // lines would make the comparison fail.
  if (expected.ends_with('\n')) expected.pop_back();

  for (const bool user_override : {false, true}) {
    const PipelineResult result = run_pipeline(input, user_override);
    expect_sound(result, user_override);
    // The override changes only NoWorkRequired, which becomes PackageReady. A recorded failure
    // must come out with the same message both ways.
    const std::string wanted =
        user_override && expected == "NoWorkRequired" ? "PackageReady" : expected;
    EXPECT_EQ(describe(result), wanted) << "override " << user_override;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RegressionInput, ::testing::ValuesIn(regression_names()),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           // GoogleTest allows no dashes in a parameter name. Names must also stay
                           // unique, so two files may not differ only in their dashes.
                           std::string name = param_info.param;
                           std::erase(name, '-');
                           return name;
                         });

std::string repeated(std::string_view piece, int times) {
  std::string text;
  // times must not be negative: the cast would turn it into a huge size.
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string numbered_attributes(int count) {
  std::string text;
  // Each attribute brings its own leading space, so the text fits directly after "<fact": a count
  // of 2 gives a0 and a1, both with empty values.
  for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"\"";
  return text;
}

// The input is made only when its case runs, not when the tests are listed.
struct LargeCase {
  std::string name;
  // A plain function pointer, so the lambdas below can't capture; they use only literals, kMillion
  // and the functions of this namespace.
  std::string (*make_input)();
  std::string expected;
};

class LargeInput : public ::testing::TestWithParam<LargeCase> {};

// Runs with the override off only, so each expected text is the result without it.
TEST_P(LargeInput, EndsInOneClearResult) {
  const PipelineResult result = run_pipeline(GetParam().make_input(), false);
  expect_sound(result, false);
  EXPECT_EQ(describe(result), GetParam().expected);
}

constexpr int kMillion = 1'000'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeInput,
    ::testing::Values(
        LargeCase{"MillionNestedElementsInConstraints",
                  [] {
                    // The tags balance, so the depth is the only unusual thing about this input.
                    return with_replaced(
                        "<known_constraints>No new dependencies.</known_constraints>",
                        "<known_constraints>" + repeated("<a>", kMillion) +
                            repeated("</a>", kMillion) + "</known_constraints>");
                  },
                  "PackageReady"},
        LargeCase{"MillionNestedElementsAsTheDocument",
                  [] { return repeated("<a>", kMillion) + repeated("</a>", kMillion); },
                  "Failed: Root element must be <onsetra_input>."},
        LargeCase{"ManyAttributesOnTheTargetFact",
                  [] {
                    // The names a0 to a999999 all differ, so a check for duplicates has to get
                    // through all of them and find nothing.
                    return with_replaced("<fact id=\"E2\" type=\"capability\">",
                                         "<fact" + numbered_attributes(kMillion) +
                                             " id=\"E2\" type=\"capability\">");
                  },
                  "PackageReady"},
        LargeCase{"DuplicateAttributeAfterAMillion",
                  [] {
                    // a7 is already among the million. The attributes before it take 10,888,890
                    // characters: five for each besides its digits, plus 5,888,890 digits. A
                    // change to numbered_attributes or to the sample's lines therefore moves the
                    // expected column.
                    return with_replaced(
                        "<fact id=\"E2\"",
                        "<fact" + numbered_attributes(kMillion) + " a7=\"\" id=\"E2\"");
                  },
                  "Failed: Malformed XML: duplicate attribute at line 15, column 10888901"}),
    testing::case_name<LargeCase>);

}  // namespace
}  // namespace onsetra
