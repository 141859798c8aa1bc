// onsetra-mcp and the Onsetra skill in Codex (`codex exec`), as the model
// meets them: the server registered in config.toml or by -c, the tools
// offered, what a call shows the model, the skill discovered and typed.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { example, examplesDir, expectedCheck, expectedPrepare, exampleText, noWorkText } from '../mcp/lib/onsetra.js';
import { countingServer, makeHome, runCodex, skillSource, tomlString } from './lib/clients.js';
import { byteLength, codexToolOutputs, jsonIn, startScriptedCodexModel } from './lib/scripted_model.js';

// Codex offers each MCP server's tools inside one namespace, named after the
// server; a call names the tool and its namespace.
const namespace = 'mcp__onsetra';
const call = (name, input) => ({ name, namespace, input });

async function session(turns, prompt, { register, skill = false }) {
  const standin = await startScriptedCodexModel(turns);
  const { home, project } = makeHome();
  // Codex looks for a project's skills from the working folder up to the
  // root of its repository, which a .git folder marks.
  mkdirSync(path.join(project, '.git'));
  if (skill) {
    // In the project's skills, or in the person's own (as the README installs it).
    const folder = path.join(skill === 'home' ? home : project, '.agents/skills/onsetra');
    mkdirSync(folder, { recursive: true });
    copyFileSync(skillSource, path.join(folder, 'SKILL.md'));
  }
  const server = countingServer(home);
  const allow = ['--allow', examplesDir];
  const registration = register === 'config'
    ? { config: `[mcp_servers.onsetra]\ncommand = ${tomlString(server.command)}\nargs = ${JSON.stringify(allow)}` }
    : { extraArgs: ['-c', `mcp_servers.onsetra.command=${tomlString(server.command)}`, '-c', `mcp_servers.onsetra.args=${JSON.stringify(allow)}`] };
  try {
    const run = await runCodex({ home, project, standin, prompt, ...registration });
    assert.equal(run.status, 0, `${run.err}\n${run.out}`);
    return { requests: standin.requests.filter((r) => r.url.endsWith('/responses')), starts: server.starts(), run };
  } finally {
    await standin.close();
  }
}

test('Codex with the server in config.toml offers the tools and shows the model each answer, a refusal included', async () => {
  const { requests, starts } = await session([
    { calls: [call('prepare_work_package', { input_path: example('established') })] },
    { calls: [call('prepare_work_package', { input_xml: exampleText('new-increment') })] },
    { calls: [call('prepare_work_package', { input_path: example('invalid-duplicate-id') })] },
    { calls: [call('check_onsetra_input', { input_path: example('uncertain') })] },
  ], 'Prepare the change with Onsetra.', { register: 'config' });

  const first = requests[0].body;
  const offered = first.tools.find((t) => t.name === namespace);
  assert.ok(offered, JSON.stringify(first.tools.map((t) => t.name)));
  assert.deepEqual(offered.tools.map((t) => t.name).sort(), ['check_onsetra_input', 'prepare_work_package', 'review_completion_report']);
  console.log(`Onsetra tools as Codex offers them: ${byteLength(offered)} bytes`);

  const shown = codexToolOutputs(requests.at(-1).body);
  assert.equal(shown.length, 4);
  const noWork = jsonIn(shown[0]);
  assert.deepEqual(noWork, expectedPrepare(example('established'), false).structuredContent);
  assert.equal(noWork.explanation, noWorkText);
  assert.deepEqual(jsonIn(shown[1]), expectedPrepare(example('new-increment'), false).structuredContent);
  assert.deepEqual(jsonIn(shown[2]), expectedPrepare(example('invalid-duplicate-id'), false).structuredContent);
  assert.deepEqual(jsonIn(shown[3]), expectedCheck(example('uncertain')).structuredContent);
  assert.equal(starts, 1);
});

test('Codex with the server given by -c on the command line calls it by an input object', async () => {
  const input = {
    executor: 'CODEX', user_intent: 'CSV export', current_state: 'Reports render on screen.',
    requested_change: { target_ref: 'E1', text: 'Add a CSV export button.' },
    facts: [{ id: 'E1', type: 'capability', subject: 'CSV export', state: 'NOT_PRESENT', location: 'web/reports/' }],
  };
  const { requests } = await session([{ calls: [call('prepare_work_package', { input })] }],
    'Prepare the change with Onsetra.', { register: 'command line' });
  const [shown] = codexToolOutputs(requests.at(-1).body);
  const answer = jsonIn(shown);
  assert.equal(answer.outcome, 'package_ready');
  assert.equal(answer.classification, 'NewIncrement');
  assert.equal(answer.input_xml, undefined);
  assert.match(answer.package_xml, /<work_unit>Create the minimum new increment required by: Add a CSV export button\.<\/work_unit>/);
});

test('Codex discovers the skill in the project and in the home folder, and passes a sentence typed after $onsetra whole', async () => {
  const sentence = 'Add a CSV export button to the reports page';
  for (const skill of ['project', 'home']) {
    const { requests } = await session([{ text: 'I will prepare the package first.' }], `$onsetra ${sentence}`,
      { register: 'config', skill });
    const texts = requests[0].body.input.filter((item) => item.type === 'message')
      .flatMap((item) => item.content.map((c) => c.text ?? ''));
    // Listed among the skills the model may open, by name and file.
    assert.ok(texts.some((t) => /^- onsetra: \(file: r\d+\/onsetra\/SKILL\.md\)$/m.test(t)), skill);
    // Typed, the sentence goes to the model as the person's message, whole,
    // and the skill follows it in full.
    assert.ok(texts.includes(`$onsetra ${sentence}`), skill);
    assert.ok(texts.some((t) => t.startsWith('<skill>\n<name>onsetra</name>') &&
      t.includes('# Onsetra: prepare the work, then check it was done as prepared')), skill);
  }
});

test('codex exec hands a typed prompt command to the model as typed, the sentence whole', async () => {
  // Codex runs no server prompt from `codex exec`: the text goes to the model
  // unchanged, so nothing is split and nothing can fail; the skill is how a
  // typed change gets its instructions.
  const typed = '/mcp__onsetra__prepare_change Add a CSV export button to the reports page';
  const { requests, run } = await session([{ text: 'ok' }], typed, { register: 'config' });
  const texts = requests[0].body.input.filter((item) => item.type === 'message' && item.role === 'user')
    .flatMap((item) => item.content.map((c) => c.text ?? ''));
  assert.equal(texts.at(-1), typed);
  assert.doesNotMatch(run.out + run.err, /-32602|Invalid params/);
});
