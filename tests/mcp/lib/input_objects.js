// Input objects as a model fills them in, one for each classification, and
// what the tools must answer for each: the answer onsetra-cli gives for the
// document the server wrote from the object.
import assert from 'node:assert/strict';
import { expectedCheck, expectedPrepare, makeScratch } from './onsetra.js';

function objectWithTarget(type, state) {
  return {
    executor: 'CODEX',
    user_intent: 'Let users export a report as "CSV" & keep <their> filters',
    current_state: 'Reports render on screen only.\nFilters live in the URL.',
    requested_change: { target_ref: 'E2', text: 'Add a CSV export for the visible table.' },
    facts: [
      { id: 'E1', type: 'capability', subject: 'Report table', state: 'WORKING', location: 'web/reports/' },
      { id: 'E2', type, subject: 'CSV export', state, location: 'web/reports/export.ts' },
      { id: 'E3', type: 'constraint', subject: 'No new dependencies', state: 'EXISTS', location: 'package.json' },
    ],
    constraints: ['No new dependencies.', 'Keep the café’s locale.'],
    unknowns: [{ id: 'U1', subject: 'Row limit', detail: 'The largest report is unknown.' }],
  };
}

export const inputObjects = [
  ['NewIncrement', objectWithTarget('capability', 'NOT_PRESENT')],
  ['RestoreConnection', objectWithTarget('connection', 'PREVIOUSLY_WORKING')],
  ['Uncertain', objectWithTarget('capability', 'UNKNOWN')],
  ['Established', objectWithTarget('connection', 'WORKING')],
];

// Checks one tool's answer to an object against onsetra-cli on the document
// the answer carries back as input_xml.
export function assertAnsweredAsWritten(tool, result, continueAnyway) {
  const { input_xml: written, ...structuredContent } = result.structuredContent;
  assert.match(written, /^<\?xml version="1\.0" encoding="UTF-8"\?>\n<onsetra_input version="1\.2">/);
  const scratch = makeScratch();
  try {
    const file = scratch.file('written.xml', written);
    const expected = tool === 'check_onsetra_input' ? expectedCheck(file) : expectedPrepare(file, continueAnyway);
    const text = result.content.length === 1 ? result.content[0].text : result.content;
    assert.deepEqual({ isError: result.isError, structuredContent, text }, expected);
    return structuredContent;
  } finally {
    scratch.remove();
  }
}
