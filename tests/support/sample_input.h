// A small valid input document and helpers to derive variants from it, so
// each test row states only the things it changes: above all the one builder
// of a document whose target fact has a given type and state. Shared by the
// test folders.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace onsetra::testing {

inline constexpr std::string_view kValidInput = R"(<?xml version="1.0" encoding="UTF-8"?>
<onsetra_input version="1.2">
  <target>
    <executor>CODEX</executor>
    <user_intent>Export reports</user_intent>
  </target>
  <current_state>Reports render on screen only.</current_state>
  <requested_change target_ref="E2">Add a CSV export button.</requested_change>
  <known_evidence>
    <fact id="E1" type="capability">
      <subject>Report table</subject>
      <state>WORKING</state>
      <location>ui/reports</location>
    </fact>
    <fact id="E2" type="capability">
      <subject>CSV export</subject>
      <state>NOT_PRESENT</state>
      <location>ui/reports/export</location>
    </fact>
  </known_evidence>
  <known_constraints>No new dependencies.</known_constraints>
  <known_unknowns>
    <unknown id="U1">
      <subject>Row limit</subject>
      <detail>Largest report size is unknown.</detail>
    </unknown>
  </known_unknowns>
</onsetra_input>
)";

// One replacement of the first occurrence of `from` by `to`.
struct Edit {
  std::string_view from;
  std::string to;
};

// `base` with each edit applied in turn, each to the text the edits before it
// left. An absent `from` yields a marker text that no test expects, so a typo
// cannot pass.
inline std::string with_edits(std::initializer_list<Edit> edits,
                              std::string_view base = kValidInput) {
  std::string text(base);
  for (const Edit& edit : edits) {
    const std::size_t at = text.find(edit.from);
    if (at == std::string::npos)
      return "<fixture-error: '" + std::string(edit.from) + "' not found/>";
    text.replace(at, edit.from.size(), edit.to);
  }
  return text;
}

// kValidInput (or `base`) with the first occurrence of `from` replaced by `to`.
inline std::string with_replaced(std::string_view from, std::string_view to,
                                 std::string_view base = kValidInput) {
  return with_edits({{from, std::string(to)}}, base);
}

// The target fact of kValidInput, E2, as it stands there.
inline constexpr std::string_view kTargetFact = R"(<fact id="E2" type="capability">
      <subject>CSV export</subject>
      <state>NOT_PRESENT</state>
      <location>ui/reports/export</location>
    </fact>)";

// kValidInput with `fact`, an element written as it is, in place of its
// target fact: for a row whose target no type and state describe.
inline std::string with_target_fact(std::string_view fact) {
  return with_replaced(kTargetFact, fact);
}

// The target fact E2 with the given type and the given text in its <state>,
// both written as they are, markup included, so that a row can put a line
// break or a comment in the state.
inline std::string target_fact(std::string_view type, std::string_view state) {
  return "<fact id=\"E2\" type=\"" + std::string(type) +
         "\">\n      <subject>CSV export</subject>\n      <state>" + std::string(state) +
         "</state>\n      <location>ui/reports/export</location>\n    </fact>";
}

// kValidInput with a target fact of the given type and state: the document
// every test that turns on the target's type and state starts from.
inline std::string input_with_target(std::string_view type, std::string_view state) {
  return with_target_fact(target_fact(type, state));
}

// Names a parameterised case after its `name` field.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

}  // namespace onsetra::testing
