// onsetra-mcp driven by the MCP Inspector's command-line client, one process
// per request as a CI job would run it, in each protocol era the Inspector
// offers: legacy (initialize), auto (probe with server/discover, which this
// server answers, so 2026-07-28) and modern (2026-07-28 or nothing). Every
// example goes through both tools by path and by text, compared with
// onsetra-cli.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import {
  example, exampleNames, exampleText, expectedCheck, expectedPrepare, makeScratch, mcpPath, sourceDir, serverVersion,
} from './lib/onsetra.js';

const inspectorPath = path.join(path.dirname(fileURLToPath(import.meta.url)), 'node_modules/.bin/mcp-inspector');
// The Inspector's exit status for a tool result with isError true.
const toolErrorStatus = 5;
// Runs at a time: each is a Node process of its own.
const width = 3;

// One Inspector run; resolves with its exit status, its JSON output and stderr.
function inspect(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(inspectorPath, ['--cli', '--format', 'json', ...args], {
      stdio: ['ignore', 'pipe', 'pipe'],
      // Without a desktop session there is no keychain; say so instead of
      // letting the Inspector explain its fallback on stderr.
      env: { ...process.env, MCP_INSPECTOR_SECRET_STORE: 'memory' },
    });
    let out = '';
    let err = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { out += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { err += d; });
    child.on('error', reject);
    child.on('close', (status) => {
      try {
        resolve({ status, output: out === '' ? undefined : JSON.parse(out), err });
      } catch (error) {
        reject(new Error(`${error.message} in ${JSON.stringify(out.slice(0, 300))}; stderr ${err}`));
      }
    });
  });
}

// The Inspector declares roots in the handshake era and lists the ones its
// configuration names, none when it names none, and the server reads nothing
// outside a client's roots. So the runs name the source tree as their root,
// as a user names their project; one server entry has a scratch folder as its
// root instead.
let scratch;
let config;

before(() => {
  scratch = makeScratch();
  const server = (root) => ({
    command: mcpPath,
    args: ['--allow', sourceDir, '--allow', scratch.dir],
    roots: [{ uri: pathToFileURL(root).href, name: path.basename(root) }],
  });
  config = scratch.file('inspector.json', JSON.stringify({
    mcpServers: { onsetra: server(sourceDir), 'onsetra-scratch-root': server(scratch.dir) },
  }));
});

after(() => scratch.remove());

const onServer = (era, request, entry = 'onsetra') =>
  inspect(['--config', config, '--server', entry, '--protocol-era', era, ...request]);

// Runs `jobs` (functions returning promises) `width` at a time, in order of their results.
async function runAll(jobs) {
  const results = [];
  let next = 0;
  await Promise.all(Array.from({ length: width }, async () => {
    while (next < jobs.length) {
      const i = next++;
      results[i] = await jobs[i]();
    }
  }));
  return results;
}

const callTool = (tool, args) => ['--method', 'tools/call', '--tool-name', tool, '--tool-args-json', JSON.stringify(args)];

// The Inspector's output for a tool call, in the shape expectedPrepare and
// expectedCheck describe.
function answerOf({ status, output }) {
  const { isError, structuredContent, content } = output.result;
  assert.equal(status, isError ? toolErrorStatus : 0, 'exit status');
  return { isError, structuredContent, text: content.length === 1 ? content[0].text : content };
}

const eras = [
  ['legacy', '2025-11-25'],
  ['auto', '2026-07-28'],
  ['modern', '2026-07-28'],
];

for (const [era, revision] of eras) {
  describe(`Inspector CLI, protocol era ${era}`, () => {
    test(`connects in revision ${revision} and names the server`, async () => {
      const { status, output, err } = await onServer(era, ['--method', 'initialize']);
      assert.equal(status, 0, err);
      assert.equal(output.result.protocolVersion, revision);
      assert.deepEqual(output.result.serverInfo, { name: 'onsetra', version: serverVersion });
      assert.ok(output.result.capabilities.tools);
      assert.match(output.result.instructions, /prepare_work_package/);
    });

    test('lists the tools and reads an example byte for byte', async () => {
      const [listed, read] = await runAll([
        () => onServer(era, ['--method', 'tools/list']),
        () => onServer(era, ['--method', 'resources/read', '--uri', 'onsetra://examples/uncertain.xml']),
      ]);
      assert.equal(listed.status, 0, listed.err);
      assert.deepEqual(listed.output.result.tools.map((t) => t.name).sort(), ['check_onsetra_input', 'prepare_work_package', 'review_completion_report']);
      assert.equal(read.status, 0, read.err);
      assert.equal(read.output.result.contents[0].text, exampleText('uncertain'));
    });

    test('both tools answer every example as onsetra-cli does, by path and by text', async () => {
      const cases = exampleNames.flatMap((name) => [['path', { input_path: example(name) }], ['text', { input_xml: exampleText(name) }]]
        .flatMap(([source, input]) => [
          [`prepare_work_package ${name} by ${source}`, callTool('prepare_work_package', { ...input, continue_if_established: true }),
            expectedPrepare(example(name), true)],
          [`check_onsetra_input ${name} by ${source}`, callTool('check_onsetra_input', input), expectedCheck(example(name))],
        ]));
      const runs = await runAll(cases.map(([, request]) => () => onServer(era, request)));
      cases.forEach(([label, , expected], i) => {
        assert.ok(runs[i].output, `${label}: no output; stderr ${runs[i].err}`);
        assert.deepEqual(answerOf(runs[i]), expected, label);
      });
    });
  });
}

// Only the handshake era has a roots/list to ask.
describe('Inspector CLI with a root in its configuration', () => {
  test('the server reads inside the configured root and refuses what lies outside it', async () => {
    const inRoot = scratch.file('in-root.xml', exampleText('uncertain'));
    const cases = [
      [inRoot, true],
      [example('uncertain'), false],
    ];
    const runs = await runAll(cases.map(([file]) => () => onServer('legacy',
      callTool('check_onsetra_input', { input_path: file }), 'onsetra-scratch-root')));
    cases.forEach(([file, read], i) => {
      const answer = answerOf(runs[i]);
      if (read) {
        assert.deepEqual(answer, expectedCheck(file), file);
      } else {
        assert.equal(answer.isError, true, file);
        assert.equal(answer.structuredContent.valid, false, file);
      }
    });
  });
});
