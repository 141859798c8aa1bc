// onsetra-mcp as the official MCP TypeScript SDK (v1) sees it: the SDK's
// client starts build/onsetra-mcp over stdio, checks every result against the
// tool's declared output schema, and the packages are compared byte for byte
// with what onsetra-cli writes for the same file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, realpathSync, symlinkSync, truncateSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ListRootsRequestSchema } from '@modelcontextprotocol/sdk/types.js';
import {
  answerOf, cli, defaultInputLimitMiB, doubledDocument, example, exampleNames, exampleText, expectedCheck,
  makeScratch, mcpPath, mimeTypeOf, missingDocument, nextStep, noWorkText, sourceDir, serverVersion,
} from './lib/onsetra.js';
import { assertAnsweredAsWritten, inputObjects } from './lib/input_objects.js';

const mib = 2 ** 20;
const overLimit = `Unable to read Onsetra input: input is larger than the limit of ${defaultInputLimitMiB} MiB`;
// Long enough for a busy sanitizer build; a read that blocks never ends.
const neverHangs = { timeout: 20_000 };

let client;
let stderrText = '';
let scratch;

// A client of its own, started on the same allowed directories.
async function connect(options = {}) {
  const transport = new StdioClientTransport({
    command: mcpPath, args: ['--allow', sourceDir, '--allow', scratch.dir], stderr: 'pipe',
  });
  transport.stderr.on('data', (chunk) => { stderrText += chunk; });
  const connected = new Client({ name: 'onsetra-e2e', version: 'test' }, options);
  return { connected, transport };
}

before(async () => {
  scratch = makeScratch();
  const { connected, transport } = await connect();
  client = connected;
  await client.connect(transport);
});

after(async () => {
  await client.close();
  scratch.remove();
  assert.equal(stderrText, '', 'the server wrote nothing on stderr');
});

test('initialize names the server and its capabilities', () => {
  assert.deepEqual(client.getServerVersion(), { name: 'onsetra', version: serverVersion });
  const capabilities = client.getServerCapabilities();
  assert.ok(capabilities.tools);
  assert.ok(capabilities.resources);
  assert.match(client.getInstructions(), /prepare_work_package/);
});

test('tools/list describes the tools with schemas and annotations', async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name).sort(), ['check_onsetra_input', 'prepare_work_package', 'review_completion_report']);
  // The two tools that take an input document; the review tool has tests of its own.
  for (const tool of tools.filter((t) => t.name !== 'review_completion_report')) {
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

const prepare = (args, on = client) => on.callTool({ name: 'prepare_work_package', arguments: args },
  undefined, neverHangs);
const check = (args, on = client) => on.callTool({ name: 'check_onsetra_input', arguments: args },
  undefined, neverHangs);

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
    for (const source of [{ input_path: example(name) }, { input_xml: exampleText(name) }]) {
      const result = await prepare({ ...source, continue_if_established: continueAnyway });
      assert.equal(result.isError, false, name);
      assert.deepEqual(result.structuredContent,
        { outcome: 'package_ready', classification, package_xml: expected.out, next_step: nextStep.ready }, name);
      assert.deepEqual(result.content, [{ type: 'text', text: expected.out }], name);
    }
  }
});

test('an established target needs no work unless the caller continues', async () => {
  for (const args of [{ input_path: example('established') },
    { input_path: example('established'), continue_if_established: false }]) {
    const result = await prepare(args);
    assert.equal(result.isError, false);
    assert.deepEqual(result.structuredContent, {
      outcome: 'no_work_required', classification: 'Established', explanation: noWorkText, next_step: nextStep.noWork,
    });
    assert.equal(result.content[0].text, noWorkText);
  }
});

test('refused inputs and unreadable files are tool errors with the tool\'s texts', async () => {
  const latin1 = scratch.file('latin1.xml',
    Buffer.from('<onsetra_input version="1.2">caf\xe9</onsetra_input>', 'latin1'));
  // Sparse files: the size decides, nothing needs to be read.
  const sized = (name, bytes) => {
    const file = scratch.file(name, '');
    truncateSync(file, bytes);
    return file;
  };
  const cases = [
    [example('invalid-duplicate-id'), "Duplicate evidence id 'E2'."],
    [sized('huge.xml', 300 * mib), overLimit],
    [sized('just-over.xml', defaultInputLimitMiB * mib + 1), overLimit],
    [path.join(scratch.dir, 'missing.xml'), 'Unable to read Onsetra input: No such file or directory (os error 2)'],
    [scratch.dir, 'Unable to read Onsetra input: Is a directory (os error 21)'],
    [latin1, 'Unable to read Onsetra input: stream did not contain valid UTF-8'],
  ];
  for (const [file, message] of cases) {
    assert.equal(cli('--max-input', `${defaultInputLimitMiB}`, file).err, `${message}\n`,
      'the same text as onsetra-cli with the same limit');
    const result = await prepare({ input_path: file });
    assert.equal(result.isError, true, file);
    assert.deepEqual(result.structuredContent, { outcome: 'refused', message, next_step: nextStep.refused }, file);
    assert.deepEqual(result.content, [{ type: 'text', text: message }]);
  }
  const notXml = await prepare({ input_xml: 'plain text' });
  assert.equal(notXml.isError, true);
  assert.equal(notXml.structuredContent.outcome, 'refused');
  assert.equal(notXml.structuredContent.message, cli('--check', scratch.file('plain.xml', 'plain text')).err.trimEnd());
});

test('an input exactly at the limit is read, one byte more is refused, as text and as a file', async () => {
  const atLimit = 'x'.repeat(defaultInputLimitMiB * mib);
  const atLimitFile = scratch.file('at-limit.xml', atLimit);
  const notXml = cli('--check', atLimitFile).err.trimEnd();
  assert.notEqual(notXml, overLimit);
  const cases = [
    [{ input_xml: atLimit }, notXml],
    [{ input_path: atLimitFile }, notXml],
    [{ input_xml: `${atLimit}x` }, overLimit],
    [{ input_path: scratch.file('over-limit.xml', `${atLimit}x`) }, overLimit],
  ];
  for (const [args, message] of cases) {
    const label = Object.keys(args)[0];
    assert.deepEqual((await check(args)).structuredContent, { valid: false, message, next_step: nextStep.refused }, label);
  }
});

test('a target the classifier refuses has no classification in the refusal', async () => {
  // Valid, but its target is a constraint: refused by the classifier itself.
  const text = exampleText('new-increment').replace('target_ref="E3"', 'target_ref="E4"');
  const message = 'target_ref cannot reference a constraint.';
  assert.equal(cli(scratch.file('constraint-target.xml', text)).err, `${message}\n`);
  const prepared = await prepare({ input_xml: text });
  assert.equal(prepared.isError, true);
  assert.deepEqual(prepared.structuredContent, { outcome: 'refused', message, next_step: nextStep.refused });
  const checked = await check({ input_xml: text });
  assert.equal(checked.isError, false);
  assert.deepEqual(checked.structuredContent, { valid: false, message, next_step: nextStep.refused });
});

test('check_onsetra_input answers as onsetra-cli --check does', async () => {
  for (const name of exampleNames) {
    const expected = cli('--check', example(name));
    const result = await check({ input_path: example(name) });
    if (expected.status === 0) {
      assert.deepEqual(result.structuredContent,
        { valid: true, classification: expected.out.trimEnd(), next_step: nextStep.valid }, name);
      assert.equal(result.content[0].text, expected.out.trimEnd());
    } else {
      assert.deepEqual(result.structuredContent,
        { valid: false, message: expected.err.trimEnd(), next_step: nextStep.refused }, name);
    }
    assert.equal(result.isError, false, name);
  }
  const unreadable = await check({ input_path: path.join(scratch.dir, 'missing.xml') });
  assert.equal(unreadable.isError, true);
  assert.deepEqual(unreadable.structuredContent, {
    valid: false, message: 'Unable to read Onsetra input: No such file or directory (os error 2)',
    next_step: nextStep.refused,
  });
});

// Documents every stage before package building accepts, with a decoy before
// the evidence or unknowns that the package's lookup finds first.
test('check_onsetra_input refuses what the package run refuses, with the run\'s message', async () => {
  const decoyFact = (id, state) => `<notes><fact id="${id}" type="capability"><subject>Decoy</subject>` +
    `<state>${state}</state><location> </location></fact></notes>\n  <known_evidence>`;
  const cases = [
    ['new-increment', '<known_evidence>', decoyFact('E3', 'NOT_PRESENT')],
    ['established', '<known_evidence>', decoyFact('E1', 'WORKING')],
    ['uncertain', '<known_unknowns>',
      '<notes><unknown id="U1"><subject>Decoy</subject><detail/></unknown></notes>\n  <known_unknowns>'],
  ];
  for (const [name, anchor, replacement] of cases) {
    const text = exampleText(name).replace(anchor, replacement);
    assert.notEqual(text, exampleText(name), name);
    const file = scratch.file(`decoy-${name}.xml`, text);
    const run = cli('--continue', file);
    assert.equal(run.status, 1, name);
    const message = run.err.trimEnd();
    assert.equal(cli('--check', file).err.trimEnd(), message, `${name}: onsetra-cli --check agrees`);
    // The package run refuses after classifying, so its refusal names the class.
    const { classification } = expectedCheck(example(name)).structuredContent;
    for (const source of [{ input_path: file }, { input_xml: text }]) {
      assert.deepEqual(answerOf(await check(source)),
        { isError: false, structuredContent: { valid: false, message, next_step: nextStep.refused }, text: message }, name);
      assert.deepEqual(answerOf(await prepare({ ...source, continue_if_established: true })),
        {
          isError: true,
          structuredContent: { outcome: 'refused', classification, message, next_step: nextStep.refused },
          text: message,
        }, name);
    }
  }
});

test('argument mistakes are tool errors that name the argument', async () => {
  const refusedPrepare = (message) => ({ isError: true, outcome: 'refused', message, next_step: nextStep.refused });
  const refusedCheck = (message) => ({ isError: true, valid: false, message, next_step: nextStep.refused });
  const cases = [
    ['prepare_work_package', {}, refusedPrepare(missingDocument)],
    ['prepare_work_package', { input_xml: '<a/>', input_path: '/a.xml' }, refusedPrepare(doubledDocument)],
    ['prepare_work_package', { input_xml: 3 }, refusedPrepare(/input_xml must be a string/)],
    ['prepare_work_package', { input_path: 7 }, refusedPrepare(/input_path must be a string/)],
    ['prepare_work_package', { input_path: 'examples/uncertain.xml' }, refusedPrepare(/input_path must be an absolute path/)],
    ['prepare_work_package', { input_xml: '<a/>', continue_if_established: 'yes' }, refusedPrepare(/continue_if_established/)],
    ['check_onsetra_input', {}, refusedCheck(missingDocument)],
    ['check_onsetra_input', { input_path: 'relative.xml' }, refusedCheck(/input_path must be an absolute path/)],
    ['check_onsetra_input', { input_xml: ['<a/>'] }, refusedCheck(/input_xml must be a string/)],
    ['prepare_work_package', { input_xml: '<a/>', include_input_xml: 'yes' }, refusedPrepare(/include_input_xml must be a boolean/)],
    ['check_onsetra_input', { input_xml: '<a/>', include_input_xml: 1 }, refusedCheck(/include_input_xml must be a boolean/)],
  ];
  for (const [name, args, { isError, message, ...fields }] of cases) {
    const result = await client.callTool({ name, arguments: args });
    const label = `${name} ${JSON.stringify(args)}`;
    assert.equal(result.isError, isError, label);
    assert.match(result.structuredContent.message, message, label);
    assert.deepEqual(result.structuredContent, { ...fields, message: result.structuredContent.message }, label);
    assert.deepEqual(result.content, [{ type: 'text', text: result.structuredContent.message }], label);
  }
});

test('an unknown tool is a protocol error that names it', async () => {
  await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: { input_xml: '<a/>' } }),
    (error) => error.code === -32602 && /no_such_tool/.test(error.message));
});

// Only regular files inside the allowed directories are read; anything else
// is refused before a read could block on it.
test('input_path outside the allowed directories or not a regular file is refused at once', async () => {
  const outside = makeScratch();
  const socketServer = createServer();
  try {
    const secret = outside.file('in.xml', exampleText('uncertain'));
    const link = path.join(scratch.dir, 'link.xml');
    symlinkSync(secret, link);
    const fifo = path.join(scratch.dir, 'no-writer.fifo');
    assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
    const socket = path.join(scratch.dir, 'listening.sock');
    await new Promise((resolve) => socketServer.listen(socket, resolve));
    const allowedNamed = (message) => [sourceDir, scratch.dir].every((dir) => message.includes(realpathSync(dir)));
    const anyRefusal = () => true;
    const cases = [
      ['a symbolic link to a file outside', link, allowedNamed],
      ['.. out of an allowed directory', path.join(scratch.dir, '..', path.basename(outside.dir), 'in.xml'), allowedNamed],
      ['a file outside', secret, allowedNamed],
      ['a FIFO with no writer', fifo, anyRefusal],
      ['a socket', socket, anyRefusal],
      ['the server\'s own standard input', '/dev/stdin', anyRefusal],
      ['a descriptor of the server', '/proc/self/fd/0', anyRefusal],
      ['a device', '/dev/zero', anyRefusal],
      ['the controlling terminal', '/dev/tty', anyRefusal],
      ['a directory', scratch.dir, (m) => m === 'Unable to read Onsetra input: Is a directory (os error 21)'],
    ];
    for (const [label, file, judge] of cases) {
      for (const call of [prepare, check]) {
        const result = await call({ input_path: file });
        assert.equal(result.isError, true, label);
        const { message, ...rest } = result.structuredContent;
        assert.ok(typeof message === 'string' && message.length > 0 && judge(message), `${label}: ${message}`);
        assert.deepEqual(rest, { ...(call === prepare ? { outcome: 'refused' } : { valid: false }), next_step: nextStep.refused },
          label);
      }
    }
  } finally {
    socketServer.close();
    outside.remove();
  }
});

test('roots the client declares narrow the allowed directories, and a changed list is asked for again', async () => {
  const examples = path.join(sourceDir, 'examples');
  const inScratch = scratch.file('in-scratch.xml', exampleText('uncertain'));
  const emptyRoot = path.join(scratch.dir, 'empty-root');
  mkdirSync(emptyRoot);
  // [roots, file, 'read' or the directories the refusal names]
  const cases = [
    [[examples], example('uncertain'), 'read'],
    [[examples], inScratch, [examples]],
    [[scratch.dir], inScratch, 'read'],
    [[scratch.dir], example('uncertain'), [scratch.dir]],
    [[sourceDir, scratch.dir], inScratch, 'read'],
    [[emptyRoot], inScratch, [emptyRoot]],
    [[path.dirname(sourceDir)], example('uncertain'), 'read'],
    [['/usr/share'], example('uncertain'), []], // nothing in common with the allowed directories
    [[], inScratch, 'read'], // roots declared, none listed: the allowed directories stand
  ];
  let roots = cases[0][0];
  const { connected, transport } = await connect({ capabilities: { roots: { listChanged: true } } });
  connected.setRequestHandler(ListRootsRequestSchema, () => ({
    roots: roots.map((dir) => ({ uri: pathToFileURL(dir).href, name: path.basename(dir) })),
  }));
  await connected.connect(transport);
  try {
    for (const [rootDirs, file, expected] of cases) {
      if (JSON.stringify(rootDirs) !== JSON.stringify(roots)) {
        roots = rootDirs;
        // The call below may reach the server before its roots/list is answered.
        await connected.sendRootsListChanged();
      }
      const result = await check({ input_path: file }, connected);
      const label = `roots ${rootDirs.join(', ')}: ${file}`;
      if (expected === 'read') {
        assert.deepEqual(answerOf(result), expectedCheck(file), label);
      } else {
        assert.equal(result.isError, true, label);
        assert.equal(result.structuredContent.valid, false, label);
        const { message } = result.structuredContent;
        assert.ok(expected.every((dir) => message.includes(realpathSync(dir))), `${label}: ${message}`);
      }
    }
  } finally {
    await connected.close();
  }
});

test('an input object is answered as onsetra-cli answers the document written from it', async () => {
  for (const [classification, input] of inputObjects) {
    for (const continueAnyway of [false, true]) {
      const answer = assertAnsweredAsWritten('prepare_work_package',
        await prepare({ input, continue_if_established: continueAnyway, include_input_xml: true }), continueAnyway);
      if (continueAnyway) assert.equal(answer.classification, classification);
    }
    const checked = assertAnsweredAsWritten('check_onsetra_input', await check({ input, include_input_xml: true }), false);
    assert.equal(checked.classification, classification);
  }
  // A rule the validator knows is the validator's message; the written
  // document still comes back.
  const duplicate = await check({
    input: { ...inputObjects[0][1], facts: [inputObjects[0][1].facts[1], inputObjects[0][1].facts[1]] },
    include_input_xml: true,
  });
  assert.equal(duplicate.isError, false);
  assert.equal(duplicate.structuredContent.message, "Duplicate evidence id 'E2'.");
  assert.match(duplicate.structuredContent.input_xml, /<fact id="E2"/);
});

test('the written document comes back only when asked for: the answer is otherwise the same', async () => {
  for (const [, input] of inputObjects) {
    for (const [call, extra] of [[prepare, { continue_if_established: true }], [prepare, {}], [check, {}]]) {
      const plain = await call({ input, ...extra });
      const asked = await call({ input, ...extra, include_input_xml: true });
      const notAsked = await call({ input, ...extra, include_input_xml: false });
      assert.equal(plain.structuredContent.input_xml, undefined);
      assert.match(asked.structuredContent.input_xml, /^<\?xml version="1\.0" encoding="UTF-8"\?>\n<onsetra_input version="1\.2">/);
      const { input_xml: _written, ...rest } = asked.structuredContent;
      assert.deepEqual(rest, plain.structuredContent);
      assert.deepEqual(notAsked, plain);
    }
  }
  // A document given as text or path is the caller's own: nothing to return.
  const byText = await prepare({ input_xml: exampleText('new-increment'), include_input_xml: true });
  assert.equal(byText.structuredContent.input_xml, undefined);
});

test('the prepare_change prompt is listed and got with its arguments', async () => {
  assert.ok(client.getServerCapabilities().prompts);
  const { prompts } = await client.listPrompts();
  assert.deepEqual(prompts.map((p) => [p.name, p.arguments.map((a) => [a.name, a.required])]),
    [['prepare_change', [['change', true], ['executor', false]]]]);
  const { messages } = await client.getPrompt({ name: 'prepare_change', arguments: { change: 'Add a CSV export' } });
  assert.match(messages[0].content.text, /Add a CSV export[\s\S]*prepare_work_package with the input object: executor CODEX_OR_WORK,/);
  // Clients fill the arguments from words a person typed, one word each:
  // whatever arrives is a prompt, never a protocol error, and says what it
  // could not use.
  const cases = [
    [{}, /No change was given: ask the person which change they want[\s\S]*executor CODEX_OR_WORK,/],
    [{ change: 'Add', executor: 'a' }, /change:\n\nAdd a\n\n"a" is not an executor \(CODEX, WORK or CODEX_OR_WORK\), so it was read as part of the change\.[\s\S]*executor CODEX_OR_WORK,/],
    [{ executor: 'codex' }, /change:\n\ncodex\n\n"codex" is not an executor/],
    [{ change: '  Fix login  ', executor: ' WORK ' }, /change:\n\nFix login\n\nIf the change looks cut short[\s\S]*executor WORK,/],
  ];
  for (const [args, text] of cases) {
    const got = await client.getPrompt({ name: 'prepare_change', arguments: args });
    assert.match(got.messages[0].content.text, text, JSON.stringify(args));
    assert.match(got.messages[0].content.text, /confirm the whole change with the person/);
  }
  await assert.rejects(client.getPrompt({ name: 'other_prompt', arguments: {} }), (error) => error.code === -32602);
});

test('resources list and read every example byte for byte', async () => {
  const { resources } = await client.listResources();
  const listed = resources.filter((r) => r.uri.startsWith('onsetra://examples/'));
  assert.deepEqual(listed.map((r) => r.name), exampleNames.map((name) => `${name}.xml`));
  let schemas = [];
  try {
    schemas = readdirSync(path.join(sourceDir, 'schemas')).filter((f) => f.endsWith('.xsd') || f.endsWith('.json')).sort();
  } catch { /* no schemas published in this tree */ }
  assert.deepEqual(resources.filter((r) => r.uri.startsWith('onsetra://schemas/')).map((r) => r.name), schemas);
  for (const resource of resources) {
    assert.equal(resource.mimeType, mimeTypeOf(resource.name));
    assert.ok(resource.description.length > 10);
    const folder = resource.uri.startsWith('onsetra://examples/') ? 'examples' : 'schemas';
    const { contents } = await client.readResource({ uri: resource.uri });
    assert.deepEqual(contents, [{
      uri: resource.uri, mimeType: mimeTypeOf(resource.name),
      text: readFileSync(path.join(sourceDir, folder, resource.name), 'utf8'),
    }]);
  }
  await assert.rejects(client.readResource({ uri: 'onsetra://examples/none.xml' }),
    (error) => error.code === -32002);
});

test('ping is answered', async () => {
  assert.deepEqual(await client.ping(), {});
});
