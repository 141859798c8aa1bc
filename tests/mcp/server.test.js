// onsetra-mcp as the official MCP TypeScript SDK sees it: the SDK's client
// starts build/onsetra-mcp over stdio, checks every result against the
// tool's declared output schema, and the packages are compared byte for byte
// with what onsetra-cli writes for the same file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = path.resolve(here, '../..');
const mcpPath = process.env.ONSETRA_MCP ?? path.join(sourceDir, 'build/onsetra-mcp');
const cliPath = process.env.ONSETRA_CLI ?? path.join(sourceDir, 'build/onsetra-cli');
const example = (name) => path.join(sourceDir, 'examples', `${name}.xml`);

let client;
let stderrText = '';
let scratch;

function cli(...args) {
  const run = spawnSync(cliPath, args, { encoding: 'utf8' });
  return { status: run.status, out: run.stdout, err: run.stderr };
}

before(async () => {
  scratch = mkdtempSync(path.join(tmpdir(), 'onsetra-mcp-test-'));
  const transport = new StdioClientTransport({ command: mcpPath, args: [], stderr: 'pipe' });
  transport.stderr.on('data', (chunk) => { stderrText += chunk; });
  client = new Client({ name: 'onsetra-e2e', version: 'test' });
  await client.connect(transport);
});

after(async () => {
  await client.close();
  rmSync(scratch, { recursive: true, force: true });
  assert.equal(stderrText, '', 'the server wrote nothing on stderr');
});

test('initialize names the server and its capabilities', () => {
  assert.deepEqual(client.getServerVersion(), { name: 'onsetra', version: process.env.ONSETRA_VERSION });
  const capabilities = client.getServerCapabilities();
  assert.ok(capabilities.tools);
  assert.ok(capabilities.resources);
  assert.match(client.getInstructions(), /prepare_work_package/);
});

test('tools/list describes both tools with schemas and annotations', async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name).sort(), ['check_onsetra_input', 'prepare_work_package']);
  for (const tool of tools) {
    assert.ok(tool.title.length > 0, tool.name);
    assert.ok(tool.description.length > 100, tool.name);
    assert.equal(tool.inputSchema.type, 'object');
    assert.equal(tool.inputSchema.properties.input_xml.type, 'string');
    assert.equal(tool.inputSchema.properties.input_path.type, 'string');
    assert.equal(tool.outputSchema.type, 'object');
    assert.deepEqual(tool.outputSchema.properties.classification.enum,
      ['Established', 'RestoreConnection', 'NewIncrement', 'Uncertain']);
    assert.equal(tool.annotations.readOnlyHint, true);
    assert.equal(tool.annotations.idempotentHint, true);
    assert.equal(tool.annotations.openWorldHint, false);
  }
  const prepare = tools.find((t) => t.name === 'prepare_work_package');
  assert.deepEqual(prepare.inputSchema.properties.continue_if_established,
    { ...prepare.inputSchema.properties.continue_if_established, type: 'boolean', default: false });
  assert.deepEqual(prepare.outputSchema.properties.outcome.enum,
    ['package_ready', 'no_work_required', 'refused']);
  const check = tools.find((t) => t.name === 'check_onsetra_input');
  assert.equal(check.inputSchema.properties.continue_if_established, undefined);
  assert.equal(check.outputSchema.properties.valid.type, 'boolean');
});

const prepare = (args) => client.callTool({ name: 'prepare_work_package', arguments: args });
const check = (args) => client.callTool({ name: 'check_onsetra_input', arguments: args });

test('a ready package equals the tool\'s output, by path and by text, for each classification', async () => {
  const cases = [
    ['new-increment', false, 'NewIncrement'],
    ['restore-connection', false, 'RestoreConnection'],
    ['uncertain', false, 'Uncertain'],
    ['established', true, 'Established'],
  ];
  for (const [name, continueAnyway, classification] of cases) {
    const expected = cli(...(continueAnyway ? ['--continue'] : []), example(name));
    assert.equal(expected.status, 0, name);
    for (const source of [{ input_path: example(name) }, { input_xml: readFileSync(example(name), 'utf8') }]) {
      const result = await prepare({ ...source, continue_if_established: continueAnyway });
      assert.equal(result.isError, false, name);
      assert.deepEqual(result.structuredContent,
        { outcome: 'package_ready', classification, package_xml: expected.out }, name);
      assert.deepEqual(result.content, [{ type: 'text', text: expected.out }], name);
    }
  }
});

test('an established target needs no work unless the caller continues', async () => {
  for (const args of [{ input_path: example('established') },
    { input_path: example('established'), continue_if_established: false }]) {
    const result = await prepare(args);
    assert.equal(result.isError, false);
    assert.deepEqual(result.structuredContent, { outcome: 'no_work_required', classification: 'Established' });
    assert.equal(result.content[0].text,
      'Onsetra determined that Work/Codex execution is not required.\n\n' +
      'The target capability is already established as working.');
  }
});

test('refused inputs and unreadable files are tool errors with the tool\'s texts', async () => {
  const latin1 = path.join(scratch, 'latin1.xml');
  writeFileSync(latin1, Buffer.from('<onsetra_input version="1.2">caf\xe9</onsetra_input>', 'latin1'));
  const huge = path.join(scratch, 'huge.xml');
  writeFileSync(huge, '');
  truncateSync(huge, 300 * 2 ** 20); // sparse: refused by its size, nothing read
  const cases = [
    [example('invalid-duplicate-id'), "Duplicate evidence id 'E2'."],
    [huge, 'Unable to read Onsetra input: input is larger than the limit of 256 MiB'],
    [path.join(scratch, 'missing.xml'), 'Unable to read Onsetra input: No such file or directory (os error 2)'],
    [scratch, 'Unable to read Onsetra input: Is a directory (os error 21)'],
    [latin1, 'Unable to read Onsetra input: stream did not contain valid UTF-8'],
  ];
  for (const [file, message] of cases) {
    assert.equal(cli(file).err, `${message}\n`, 'the same text as onsetra-cli');
    const result = await prepare({ input_path: file });
    assert.equal(result.isError, true, file);
    assert.deepEqual(result.structuredContent, { outcome: 'refused', message }, file);
    assert.deepEqual(result.content, [{ type: 'text', text: message }]);
  }
  const notXml = await prepare({ input_xml: 'plain text' });
  assert.equal(notXml.isError, true);
  assert.equal(notXml.structuredContent.outcome, 'refused');
  assert.equal(notXml.structuredContent.message, cli('--check', writeTemp('plain.xml', 'plain text')).err.trimEnd());
});

function writeTemp(name, text) {
  const file = path.join(scratch, name);
  writeFileSync(file, text);
  return file;
}

test('a target the classifier refuses has no classification in the refusal', async () => {
  // Valid, but its target is a constraint: refused by the classifier itself.
  const text = readFileSync(example('new-increment'), 'utf8').replace('target_ref="E3"', 'target_ref="E4"');
  const message = 'target_ref cannot reference a constraint.';
  assert.equal(cli(writeTemp('constraint-target.xml', text)).err, `${message}\n`);
  const prepared = await prepare({ input_xml: text });
  assert.equal(prepared.isError, true);
  assert.deepEqual(prepared.structuredContent, { outcome: 'refused', message });
  const checked = await check({ input_xml: text });
  assert.equal(checked.isError, false);
  assert.deepEqual(checked.structuredContent, { valid: false, message });
});

test('check_onsetra_input answers as onsetra-cli --check does', async () => {
  for (const name of readdirSync(path.join(sourceDir, 'examples')).map((f) => f.replace(/\.xml$/, ''))) {
    const expected = cli('--check', example(name));
    const result = await check({ input_path: example(name) });
    if (expected.status === 0) {
      assert.deepEqual(result.structuredContent, { valid: true, classification: expected.out.trimEnd() }, name);
      assert.equal(result.content[0].text, expected.out.trimEnd());
    } else {
      assert.deepEqual(result.structuredContent, { valid: false, message: expected.err.trimEnd() }, name);
    }
    assert.equal(result.isError, false, name);
  }
  const unreadable = await check({ input_path: path.join(scratch, 'missing.xml') });
  assert.equal(unreadable.isError, true);
  assert.deepEqual(unreadable.structuredContent, {
    valid: false, message: 'Unable to read Onsetra input: No such file or directory (os error 2)',
  });
});

test('bad arguments are protocol errors that name the argument', async () => {
  const cases = [
    ['prepare_work_package', {}, /input_xml or input_path/],
    ['prepare_work_package', { input_xml: '<a/>', input_path: '/a.xml' }, /not both/],
    ['prepare_work_package', { input_xml: 3 }, /input_xml must be a string/],
    ['prepare_work_package', { input_path: 'examples/uncertain.xml' }, /input_path must be an absolute path/],
    ['prepare_work_package', { input_xml: '<a/>', continue_if_established: 'yes' }, /continue_if_established/],
    ['check_onsetra_input', { input_path: 'relative.xml' }, /input_path must be an absolute path/],
    ['no_such_tool', { input_xml: '<a/>' }, /no_such_tool/],
  ];
  for (const [name, args, message] of cases) {
    await assert.rejects(client.callTool({ name, arguments: args }),
      (error) => error.code === -32602 && message.test(error.message), JSON.stringify(args));
  }
});

test('resources list and read every example byte for byte', async () => {
  const { resources } = await client.listResources();
  const examples = readdirSync(path.join(sourceDir, 'examples')).filter((f) => f.endsWith('.xml')).sort();
  const listed = resources.filter((r) => r.uri.startsWith('onsetra://examples/'));
  assert.deepEqual(listed.map((r) => r.name), examples);
  let schemas = [];
  try {
    schemas = readdirSync(path.join(sourceDir, 'schemas')).filter((f) => f.endsWith('.xsd')).sort();
  } catch { /* no schemas published in this tree */ }
  assert.deepEqual(resources.filter((r) => r.uri.startsWith('onsetra://schemas/')).map((r) => r.name), schemas);
  for (const resource of resources) {
    assert.equal(resource.mimeType, 'application/xml');
    assert.ok(resource.description.length > 10);
    const folder = resource.uri.startsWith('onsetra://examples/') ? 'examples' : 'schemas';
    const { contents } = await client.readResource({ uri: resource.uri });
    assert.deepEqual(contents, [{
      uri: resource.uri, mimeType: 'application/xml',
      text: readFileSync(path.join(sourceDir, folder, resource.name), 'utf8'),
    }]);
  }
  await assert.rejects(client.readResource({ uri: 'onsetra://examples/none.xml' }),
    (error) => error.code === -32002);
});

test('ping is answered', async () => {
  assert.deepEqual(await client.ping(), {});
});
