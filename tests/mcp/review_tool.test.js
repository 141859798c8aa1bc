// review_completion_report as the official MCP TypeScript SDK (v1) client
// sees it: every result checked by the SDK against the tool's output schema,
// and each review compared with what onsetra-cli --review --json answers for
// the same package, report and changed files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { cli, example, makeScratch, mcpPath, sourceDir } from './lib/onsetra.js';

const neverHangs = { timeout: 20_000 };
let client;
let scratch;
let stderrText = '';

before(async () => {
  scratch = makeScratch();
  const transport = new StdioClientTransport({
    command: mcpPath, args: ['--allow', scratch.dir], stderr: 'pipe',
  });
  transport.stderr.on('data', (chunk) => { stderrText += chunk; });
  client = new Client({ name: 'onsetra-review-e2e', version: 'test' });
  await client.connect(transport);
});

after(async () => {
  await client.close();
  scratch.remove();
  assert.equal(stderrText, '', 'the server wrote nothing on stderr');
});

const review = (args) => client.callTool({ name: 'review_completion_report', arguments: args },
  undefined, neverHangs);

// The package an example gives, made by onsetra-cli, as a file in the allowed folder.
function packageOf(name) {
  const file = path.join(scratch.dir, `${name}.package.xml`);
  const made = cli('--continue', '-o', file, example(name));
  assert.equal(made.status, 0, made.err);
  return file;
}

// What onsetra-cli --review answers for the same inputs: its JSON and its lines.
function expectedReview(packageFile, report, changed) {
  const reportFile = scratch.file('report.txt', report);
  const changedArgs = changed ? ['--changed', scratch.file('changed.txt', changed.join('\n'))] : [];
  const json = cli('--review', packageFile, reportFile, ...changedArgs, '--json');
  const lines = cli('--review', packageFile, reportFile, ...changedArgs);
  assert.ok(json.status === 0 || json.status === 4, json.err);
  return { structured: JSON.parse(json.out), text: lines.out };
}

const report = (status, changed, verified, blocker) =>
  `Done.\n\n**STATUS:** ${status}\n**CHANGED:** ${changed}\n**VERIFIED:** ${verified}\n**BLOCKER:** ${blocker}\n`;

const nextSteps = {
  accepted: /accepted/,
  accepted_with_warnings: /warning/,
  rejected: /Do not call the work done/,
};

test('tools/list offers the review tool, read-only and idempotent, with a short definition', async () => {
  const { tools } = await client.listTools();
  const tool = tools.find((t) => t.name === 'review_completion_report');
  assert.ok(tool);
  assert.deepEqual(Object.keys(tool.inputSchema.properties).sort(),
    ['changed_files', 'package_path', 'package_xml', 'report', 'report_object']);
  assert.deepEqual(tool.outputSchema.properties.verdict.enum, ['accepted', 'accepted_with_warnings', 'rejected']);
  assert.equal(tool.annotations.readOnlyHint, true);
  assert.equal(tool.annotations.idempotentHint, true);
  assert.equal(tool.annotations.destructiveHint, false);
  const shown = JSON.stringify({ name: tool.name, description: tool.description, input_schema: tool.inputSchema });
  assert.ok(shown.length < 800, `${shown.length} bytes`);
});

test('each example package reviewed as onsetra-cli reviews it, by text and by path', async () => {
  const cases = [
    ['new-increment', report('PASS', '`web/src/reports/ExportCsv.tsx`', 'npm test', 'none'),
      ['web/src/reports/ExportCsv.tsx'], 'accepted'],
    ['new-increment', report('PASS', 'web/src/reports/ExportCsv.tsx', 'npm test', 'none'),
      ['web/src/reports/ExportCsv.tsx', 'web/src/api/reports.ts'], 'rejected'],
    ['restore-connection', report('STOP', 'none', 'n/a', 'the bucket credentials are not available'),
      [], 'accepted'],
    ['restore-connection', report('PASS', 'ops/backup/upload.sh, ops/cron/backup.timer', 'upload ran', ''),
      undefined, 'accepted_with_warnings'],
    ['uncertain', report('PASS', 'none', 'offline_cache.ts persists nothing across restarts', 'none'),
      [], 'accepted'],
    ['uncertain', report('PASS', 'app/storage/offline_cache.ts', 'added persistence', ''),
      undefined, 'rejected'],
    ['established', report('PASS', 'server/auth/reset_controller.py', 'reset mail arrives', ''),
      ['server/auth/reset_controller.py'], 'accepted_with_warnings'],
    ['established', 'All done!', undefined, 'rejected'],
  ];
  for (const [name, text, changed, verdict] of cases) {
    const file = packageOf(name);
    const expected = expectedReview(file, text, changed);
    assert.equal(expected.structured.verdict, verdict, `${name}: ${expected.text}`);
    const changedArg = changed ? { changed_files: changed } : {};
    // A null beside the package given counts as absent, as for the input's arguments.
    const sources = [{ package_path: file }, { package_xml: cli('--continue', example(name)).out },
      { package_path: file, package_xml: null }];
    for (const source of sources) {
      const result = await review({ ...source, report: text, ...changedArg });
      assert.equal(result.isError, false, name);
      const { next_step: nextStep, ...rest } = result.structuredContent;
      assert.deepEqual(rest, expected.structured, name);
      assert.match(nextStep, nextSteps[verdict], name);
      assert.deepEqual(result.content, [{ type: 'text', text: expected.text }], name);
    }
  }
});

test('the report as the schema\'s object', async () => {
  const file = packageOf('new-increment');
  const good = await review({
    package_path: file,
    report_object: { status: 'PASS', changed: ['web/src/reports/'], verified: 'npm test', blocker: '' },
    changed_files: ['web/src/reports/ExportCsv.tsx'],
  });
  assert.equal(good.structuredContent.verdict, 'accepted');
  assert.deepEqual(good.structuredContent.report,
    { status: 'PASS', changed: ['web/src/reports/'], verified: 'npm test', blocker: '' });
  const bad = await review({ package_path: file, report_object: { status: 'PASS', notes: 'x' } });
  assert.equal(bad.isError, false);
  assert.equal(bad.structuredContent.verdict, 'rejected');
  assert.ok(bad.structuredContent.findings.every((f) => f.code === 'report-object-invalid'));
  assert.equal(bad.structuredContent.report, null);
});

test('arguments the model got wrong and unreadable packages are tool errors naming the argument', async () => {
  const file = packageOf('uncertain');
  const cases = [
    [{ report: 'x' }, /exactly one of package_xml and package_path/],
    [{ package_path: file, package_xml: '<x/>', report: 'x' }, /exactly one of package_xml and package_path/],
    [{ package_path: file }, /exactly one of report and report_object/],
    [{ package_path: 'relative.xml', report: 'x' }, /package_path must be an absolute path/],
    [{ package_path: path.join(sourceDir, 'tests/golden/uncertain.package.xml'), report: 'x' },
      /^package_path is outside the folders this server may read .*package_xml/],
    [{ package_path: path.join(scratch.dir, 'missing.xml'), report: 'x' }, /No such file or directory/],
    [{ package_path: file, report: 'x', changed_files: 'a.c' }, /changed_files must be an array/],
    [{ package_xml: example('uncertain'), report: 'x' }, /^Not an Onsetra package: /],
    [{ package_xml: '<onsetra_package version="2.0"/>', report: 'x' },
      /^Not an Onsetra package: it is version '2.0', not 1.0\.$/],
  ];
  for (const [args, message] of cases) {
    const result = await review(args);
    assert.equal(result.isError, true, JSON.stringify(args));
    assert.match(result.content[0].text, message);
    assert.equal(result.structuredContent.message, result.content[0].text);
    assert.ok(result.structuredContent.next_step.length > 0);
  }
});

test('the published report schema is strict and holds exactly what the review reads as a report', async () => {
  // Ajv is the validator the SDK checks structured results with (in the lock file through it).
  const { default: Ajv } = await import('ajv');
  const schemaFile = path.join(sourceDir, 'schemas', 'completion-report.schema.json');
  const schema = JSON.parse(readFileSync(schemaFile, 'utf8'));
  const validate = new Ajv({ strict: true }).compile(schema);
  const file = packageOf('new-increment');
  const good = { status: 'PASS', changed: ['web/src/reports/ExportCsv.tsx'], verified: 'npm test', blocker: '' };
  const cases = [
    [good, true],
    [{ ...good, status: 'STOP', blocker: 'no access' }, true],
    [{ ...good, changed: [] }, true],
    [{ ...good, notes: 'x' }, false],
    [{ status: 'PASS', changed: [], verified: 'x' }, false],
    [{ ...good, changed: 'a.c' }, false],
    [{ ...good, changed: [1] }, false],
    [{ ...good, verified: null }, false],
  ];
  for (const [object, valid] of cases) {
    assert.equal(validate(object), valid, JSON.stringify(object));
    const result = await review({ package_path: file, report_object: object });
    const codes = result.structuredContent.findings.map((f) => f.code);
    assert.equal(codes.includes('report-object-invalid'), !valid, JSON.stringify(codes));
  }
  // A status outside the enumeration is the review's status-invalid.
  assert.equal(validate({ ...good, status: 'DONE' }), false);
  const done = await review({ package_path: file, report_object: { ...good, status: 'DONE' } });
  assert.deepEqual(done.structuredContent.findings.map((f) => f.code), ['status-invalid']);
});
