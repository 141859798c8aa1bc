// Small input documents for the run command, each the least that reaches one
// pipeline outcome; those that turn on the target's type and state come from
// support/sample_input.h.
#pragma once

#include <string>

namespace onsetra::testing {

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
