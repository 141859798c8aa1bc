// The Claude Code plugin and its local marketplace, laid out as `make dist`
// lays them out: validated by Claude Code itself, added and installed in two
// commands, its server connected and called.
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { example, nextStep } from '../mcp/lib/onsetra.js';
import { claude, makeHome, makePlugin, runClaude, trustProject } from './lib/clients.js';
import { claudeToolResults, conversationRequests, startScriptedClaudeModel } from './lib/scripted_model.js';

test('the plugin installs from its marketplace in two commands and its server answers', async () => {
  const { home, project } = makeHome();
  const marketplace = path.join(home, 'onsetra-claude-plugins');
  const made = await makePlugin(marketplace);
  assert.equal(made.status, 0, made.err);

  for (const folder of [marketplace, path.join(marketplace, 'onsetra')]) {
    const validated = await claude(home, project, ['plugin', 'validate', folder]);
    assert.equal(validated.status, 0, validated.out + validated.err);
    assert.match(validated.out, /✔ Validation passed/);
    assert.doesNotMatch(validated.out + validated.err, /[⚠✘]|warning|error/i, folder);
  }
  const plugin = (await claude(home, project, ['plugin', 'validate', path.join(marketplace, 'onsetra')])).out;
  assert.match(plugin, /mcpServers: onsetra stdio \$\{CLAUDE_PLUGIN_ROOT\}\/server\/onsetra-mcp/);
  assert.match(plugin, /skills: onsetra:onsetra/);

  for (const args of [['plugin', 'marketplace', 'add', marketplace], ['plugin', 'install', 'onsetra@onsetra']]) {
    const done = await claude(home, project, args);
    assert.equal(done.status, 0, `${args.join(' ')}: ${done.out}${done.err}`);
  }
  trustProject(home, project);
  const listed = await claude(home, project, ['mcp', 'list']);
  assert.match(listed.out, /^plugin:onsetra:onsetra: \S+\/onsetra\/server\/onsetra-mcp .*✔ Connected$/m, listed.out);

  // Started from the plugin's folder in the project, the server reads the
  // project's files.
  copyFileSync(example('established'), path.join(project, 'change.xml'));
  const standin = await startScriptedClaudeModel([
    { calls: [{ name: 'ToolSearch', input: { query: '+onsetra', max_results: 50 } }] },
    (body) => {
      const name = body.tools.map((t) => t.name).find((n) => n.endsWith('onsetra__prepare_work_package'));
      return { calls: [{ name, input: { input_path: path.join(project, 'change.xml') } }] };
    },
  ]);
  try {
    const run = await runClaude({
      home, project, standin, prompt: 'Prepare the change.', command: null,
      extraArgs: ['--allowedTools', 'mcp__plugin_onsetra_onsetra'],
    });
    assert.equal(run.status, 0, run.err + run.out);
    const shown = claudeToolResults(conversationRequests(standin).at(-1).body).at(-1);
    assert.equal(JSON.parse(shown.text).next_step, nextStep.noWork, shown.text);
  } finally {
    await standin.close();
  }
});
