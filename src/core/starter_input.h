// The starter input document `onsetra-cli --init` writes: valid as it stands,
// every block explained where it is filled in. Comments stand only between
// elements, never inside a text, where the reader would refuse them.
#pragma once

#include <string_view>

namespace onsetra {

// Holds a complete sample input as one raw string, so quotes and line breaks stand for themselves.
// The XML declaration must directly follow the opening parenthesis, since XML allows nothing
// before it, not even a line break. Two character sequences need care when editing: a closing
// parenthesis followed by a double quote would end the literal, and a double hyphen inside an XML
// comment would make the document malformed. The sample's ids must agree: target_ref is E2, which
// names the second fact, a capability in state NOT_PRESENT, so renaming that fact means changing
// both places.
inline constexpr std::string_view kStarterInput = R"(<?xml version="1.0" encoding="UTF-8"?>
<!--
  An Onsetra input: one requested change and the one fact it targets.
  Replace every text below with your own. "onsetra-cli FILE" writes the
  package; its check option prints the classification and writes nothing
  (onsetra-cli -h). Comments may stand between elements, never inside a text.
-->
<onsetra_input version="1.2">
  <target>
    <!-- Who carries the work out: CODEX, WORK or CODEX_OR_WORK. -->
    <executor>CODEX</executor>
    <!-- What you want, in your own words. Must not be empty. -->
    <user_intent>Let users export the current report as a CSV file.</user_intent>
  </target>

  <!-- How things stand now, before the change. Must not be empty. -->
  <current_state>The reports page shows tables; there is no way to download them.</current_state>

  <!--
    The change, in words. target_ref names the one fact of known_evidence the
    change is about: the target fact. Its type and state decide the package.
  -->
  <requested_change target_ref="E2">Add a "Download CSV" button to the reports page.</requested_change>

  <!--
    What is known, one fact each: id E followed by digits, unique.
    type:     capability (something the system can do), connection (a link
              between parts) or constraint (a rule; never the target).
    state:    what the target's state means for the work:
                WORKING             established: no work is required
                                    (a connection that EXISTS is too)
                EXISTS              a capability that exists but is not known
                                    to work: restore it, reuse what is there
                PREVIOUSLY_WORKING  it used to work: restore the connection
                NOT_PRESENT         it is not there: build a new increment
                UNKNOWN             nobody knows yet: inspect first, change
                                    nothing
    subject:  what the fact is about; location: where it lives (a path, a
              module, a URL). Neither may be empty.
  -->
  <known_evidence>
    <fact id="E1" type="capability">
      <subject>Report table rendering</subject>
      <state>WORKING</state>
      <location>web/src/reports/ReportTable.tsx</location>
    </fact>
    <fact id="E2" type="capability">
      <subject>CSV export of report tables</subject>
      <state>NOT_PRESENT</state>
      <location>web/src/reports/</location>
    </fact>
  </known_evidence>

  <!-- Rules the executor must keep, in words. May be empty. -->
  <known_constraints>Do not add dependencies.</known_constraints>

  <!--
    Open questions, one unknown each: id U followed by digits, unique, with a
    subject and a detail. May hold none: <known_unknowns/>.
  -->
  <known_unknowns>
    <unknown id="U1">
      <subject>Large reports</subject>
      <detail>Whether tables above 10,000 rows must be exported in full.</detail>
    </unknown>
  </known_unknowns>
</onsetra_input>
)";

}  // namespace onsetra
