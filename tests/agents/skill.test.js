// The Onsetra skill as the Agent Skills reference validator reads it, and the
// limits of the format a client relies on: a name that matches its folder, a
// description that says when to use it in under 1,024 characters, a short body.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { skillSource, skillsRefPath } from './lib/clients.js';

const validate = (folder) => spawnSync(skillsRefPath, ['validate', folder], { encoding: 'utf8' });

test('the skill passes the reference validator', () => {
  const run = validate(path.dirname(skillSource));
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /Valid skill/);
});

test('the validator refuses a copy whose name does not match its folder', () => {
  const scratch = mkdtempSync(path.join(tmpdir(), 'onsetra-skill-'));
  try {
    const folder = path.join(scratch, 'other');
    cpSync(path.dirname(skillSource), folder, { recursive: true });
    const run = validate(folder);
    assert.notEqual(run.status, 0, run.stdout);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('the description says when to use the skill within the format\'s limits, and the body stays short', () => {
  const text = readFileSync(skillSource, 'utf8');
  const [, front, body] = text.match(/^---\n([\s\S]*?)\n---\n([\s\S]*)$/);
  const description = front.match(/^description: (.*)$/m)[1];
  assert.ok(description.length < 1024, `${description.length} characters`);
  assert.match(description, /Use when/);
  assert.match(front, /^name: onsetra$/m);
  assert.ok(body.split('\n').length < 500);
  // What the body must teach: every classification and the review loop.
  for (const word of ['Established', 'RestoreConnection', 'NewIncrement', 'Uncertain', 'prepare_work_package',
    'review_completion_report', 'onsetra-cli --review', 'git diff --name-only']) {
    assert.ok(body.includes(word), word);
  }
});
