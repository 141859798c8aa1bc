// onsetra-mcp and the Onsetra skill in Claude Code, as the model meets them:
// the tool definitions it is offered, the results it is shown, a skill and a
// prompt typed as a person types them.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { inputObjects } from '../mcp/lib/input_objects.js';
import { example, examplesDir, expectedCheck, expectedPrepare, exampleText, noWorkText } from '../mcp/lib/onsetra.js';
import { countingServer, makeHome, runClaude, skillSource } from './lib/clients.js';
import {
  byteLength, claudeToolResults, conversationRequests, messagesText, startScriptedClaudeModel,
} from './lib/scripted_model.js';

// What all Onsetra tools together may cost the model to read.
const toolDefinitionBudget = 6000;
const tool = (name) => `mcp__onsetra__${name}`;
const call = (name, input) => ({ name: tool(name), input });

async function session(turns, prompt, { skill = false } = {}) {
  const standin = await startScriptedClaudeModel(turns);
  const { home, project } = makeHome();
  if (skill) {
    // In the project's skills, or in the person's own (as the README installs it).
    const folder = path.join(skill === 'home' ? home : project, '.claude/skills/onsetra');
    mkdirSync(folder, { recursive: true });
    copyFileSync(skillSource, path.join(folder, 'SKILL.md'));
  }
  const server = countingServer(home);
  try {
    const run = await runClaude({ home, project, standin, prompt, command: server.command, mcpArgs: ['--allow', examplesDir] });
    assert.equal(run.status, 0, `${run.err}\n${run.out}`);
    const outcome = JSON.parse(run.out);
    assert.equal(outcome.is_error, false, run.out);
    return { standin, requests: conversationRequests(standin), starts: server.starts(), outcome };
  } finally {
    await standin.close();
  }
}

test('the model is offered every Onsetra tool in at most 6,000 bytes, and shown what each call answers', async () => {
  const [, newIncrement] = inputObjects[0];
  const { requests, starts } = await session([
    // Claude Code defers MCP tools: the model finds them with its tool
    // search, and every Onsetra tool it finds is then offered in full.
    { calls: [{ name: 'ToolSearch', input: { query: '+onsetra', max_results: 50 } }] },
    { calls: [call('prepare_work_package', { input_path: example('established') })] },
    { calls: [call('prepare_work_package', { input: newIncrement })] },
    { calls: [call('prepare_work_package', { input_xml: exampleText('uncertain') })] },
    { calls: [call('prepare_work_package', { input_path: example('invalid-duplicate-id') })] },
    { calls: [call('check_onsetra_input', { input_xml: exampleText('new-increment') })] },
  ], 'Prepare the CSV export change with Onsetra.');

  const last = requests.at(-1).body;
  const offered = last.tools.filter((t) => t.name.startsWith('mcp__onsetra__'));
  assert.ok(offered.some((t) => t.name === tool('prepare_work_package')));
  assert.ok(offered.some((t) => t.name === tool('check_onsetra_input')));
  const size = offered.reduce((sum, t) => sum + byteLength(t), 0);
  console.log(`Onsetra tool definitions as Claude Code offers them: ${size} bytes`,
    Object.fromEntries(offered.map((t) => [t.name, byteLength(t)])));
  assert.ok(size <= toolDefinitionBudget, `${size} bytes`);
  for (const t of offered) assert.ok(/^Call /.test(t.description), t.description);

  const shown = claudeToolResults(last).slice(1);  // after the tool search's
  assert.equal(shown.length, 5);
  const [established, byObject, byText, refused, checked] = shown;

  // The client shows the model the structured result alone: it must say why
  // no work is needed and what to do.
  const noWork = JSON.parse(established.text);
  assert.deepEqual(noWork, expectedPrepare(example('established'), false).structuredContent);
  assert.equal(noWork.explanation, noWorkText);
  assert.match(noWork.next_step, /continue_if_established/);

  const ready = JSON.parse(byObject.text);
  assert.equal(ready.outcome, 'package_ready');
  assert.equal(ready.classification, 'NewIncrement');
  assert.equal(ready.input_xml, undefined);
  const ratio = byteLength(byObject.text) / byteLength(ready.package_xml);
  console.log(`result shown for an input object: ${(ratio * 100).toFixed(1)} % of the package's size`);
  assert.ok(ratio <= 1.25, `${ratio}`);

  assert.deepEqual(JSON.parse(byText.text), expectedPrepare(example('uncertain'), false).structuredContent);

  // A refusal is an error the model reads, and the session goes on with the
  // same server.
  assert.equal(refused.isError, true);
  assert.match(refused.text, /Duplicate evidence id/);
  assert.equal(checked.isError, false);
  assert.deepEqual(JSON.parse(checked.text), expectedCheck(example('new-increment')).structuredContent);
  assert.equal(starts, 1);
});

test('/onsetra with a sentence hands the skill the whole sentence, and the skill is offered to the model', async () => {
  const sentence = 'Add a CSV export button to the reports page';
  for (const skill of ['project', 'home']) {
    const { requests } = await session([{ text: 'I will prepare the package first.' }], `/onsetra ${sentence}`, { skill });
    const shown = messagesText(requests[0].body);
    assert.match(shown, /^- onsetra: Prepare a bounded work package with Onsetra/m, skill);
    assert.match(shown, /# Onsetra: prepare the work, then check it was done as prepared/, skill);
    assert.ok(shown.includes(`ARGUMENTS: ${sentence}`), `the sentence whole after the skill (${skill})`);
  }
});

test('the prepare_change prompt typed with a sentence is no protocol error: the model reads what arrived and is asked to confirm', async () => {
  const { requests, outcome } = await session([{ text: 'Which change exactly?' }],
    '/mcp__onsetra__prepare_change Add a CSV export button to the reports page');
  const shown = messagesText(requests[0].body);
  assert.match(shown, /Before changing any code, get a bounded work package from Onsetra for this change:\n\nAdd a/);
  assert.match(shown, /confirm the whole change with the person/);
  assert.match(shown, /prepare_work_package with the input object: executor CODEX_OR_WORK,/);
  assert.doesNotMatch(shown + outcome.result, /-32602|Invalid params/);
});
