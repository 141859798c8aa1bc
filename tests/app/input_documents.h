// Small input documents for the run command, each the least that reaches one
// pipeline outcome.
#pragma once

#include <string>
#include <string_view>

namespace onsetra::testing {

// A valid document whose target E1 is a fact of the given type and state,
// next to one constraint fact and one unknown.
inline std::string input_with_target(std::string_view type, std::string_view state) {
  std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<onsetra_input version="1.2">
  <target>
    <executor>CODEX</executor>
    <user_intent>Export the report as CSV</user_intent>
  </target>
  <current_state>The report can be shown on screen.</current_state>
  <requested_change target_ref="E1">Add a CSV export button</requested_change>
  <known_evidence>
    <fact id="E1" type="@TYPE@">
      <subject>CSV export</subject>
      <state>@STATE@</state>
      <location>src/report/export.cpp</location>
    </fact>
    <fact id="E2" type="constraint">
      <subject>Public API</subject>
      <state>EXISTS</state>
      <location>include/report.h</location>
    </fact>
  </known_evidence>
  <known_constraints>Keep the public API unchanged.</known_constraints>
  <known_unknowns>
    <unknown id="U1">
      <subject>Delimiter</subject>
      <detail>Comma or semicolon is not decided.</detail>
    </unknown>
  </known_unknowns>
</onsetra_input>
)";
  text.replace(text.find("@TYPE@"), 6, type);
  text.replace(text.find("@STATE@"), 7, state);
  return text;
}

// Valid but for a second fact that repeats the id E1.
inline std::string input_with_duplicate_fact_id() {
  return R"(<onsetra_input version="1.2">
  <target><executor>WORK</executor><user_intent>Fix login</user_intent></target>
  <current_state>Login fails.</current_state>
  <requested_change target_ref="E1">Repair the session check</requested_change>
  <known_evidence>
    <fact id="E1" type="capability"><subject>Login</subject><state>EXISTS</state><location>auth/</location></fact>
    <fact id="E1" type="connection"><subject>Session</subject><state>WORKING</state><location>auth/session</location></fact>
  </known_evidence>
  <known_constraints/>
  <known_unknowns/>
</onsetra_input>
)";
}

}  // namespace onsetra::testing
