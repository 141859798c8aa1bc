// onsetra-mcp fed raw bytes, for what a well-behaved client never sends:
// malformed lines, calls before initialize, bad arguments, a message over the
// size limit, and the exchanges of each protocol revision that the SDKs never
// make (stateless requests with a wrong _meta, batches). Every reply must be
// one JSON line of UTF-8 on stdout, and the server must go on serving after
// each fault.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import {
  doubledDocument, example, exampleText, makeScratch, mcpPath, missingDocument, nextStep, sourceDir, serverVersion,
} from './lib/onsetra.js';

const initializeAs = (protocolVersion, capabilities = {}) => JSON.stringify({
  jsonrpc: '2.0', id: 0, method: 'initialize',
  params: { protocolVersion, capabilities, clientInfo: { name: 'raw', version: '1' } },
});
const initialize = initializeAs('2025-11-25');
const serverInfo = { name: 'onsetra', version: serverVersion };
const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

// Starts the server with `args`, writes `chunks` to its stdin, closes it, and
// resolves with every stdout line parsed, the stderr text and the exit status.
// The sanitizer build needs minutes for a 64 MiB message, hence the long limit.
function session(chunks, { limitMs = 60_000, args = ['--allow', sourceDir] } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(mcpPath, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    let err = '';
    child.stdout.on('data', (d) => { out.push(d); });
    child.stderr.setEncoding('utf8').on('data', (d) => { err += d; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('server hung')); }, limitMs);
    child.on('error', reject);
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      // Thrown here, a failure would escape the test; it rejects the session.
      try {
        const text = strictUtf8.decode(Buffer.concat(out));
        assert.ok(text === '' || text.endsWith('\n'), 'every reply ends with a line feed');
        const replies = text.split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
        resolve({ replies, err, status, signal });
      } catch (error) {
        reject(error);
      }
    });
    (async () => {
      for (const chunk of chunks) {
        if (!child.stdin.write(chunk)) await new Promise((r) => child.stdin.once('drain', r));
      }
      child.stdin.end();
    })().catch(reject);
  });
}

const line = (message) => `${typeof message === 'string' ? message : JSON.stringify(message)}\n`;
const call = (id, name, args) => line({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args } });

test('a malformed line gets a parse error with a null id, and the next request is answered', async () => {
  const { replies, err, status } = await session([
    line(initialize), line('{"jsonrpc": "2.0", "id": 1, "method": '), line('\u00ff not json'),
    line({ jsonrpc: '2.0', id: 2, method: 'ping' }),
  ]);
  assert.equal(status, 0);
  assert.equal(err, '');
  assert.equal(replies.length, 4);
  assert.equal(replies[0].result.protocolVersion, '2025-11-25');
  for (const reply of replies.slice(1, 3)) {
    assert.equal(reply.id, null);
    assert.equal(reply.error.code, -32700);
  }
  assert.deepEqual(replies[3], { jsonrpc: '2.0', id: 2, result: {} });
});

test('a request before initialize is answered with an error, ping is served', async () => {
  const { replies, status } = await session([
    line({ jsonrpc: '2.0', id: 1, method: 'tools/list' }),
    line({ jsonrpc: '2.0', id: 2, method: 'ping' }),
    line(initialize),
    line({ jsonrpc: '2.0', method: 'notifications/initialized' }),
    line({ jsonrpc: '2.0', id: 3, method: 'tools/list' }),
  ]);
  assert.equal(status, 0);
  assert.equal(replies.length, 4, 'the notification gets no reply');
  assert.equal(replies[0].id, 1);
  assert.equal(replies[0].error.code, -32600);
  assert.match(replies[0].error.message, /initialize/);
  assert.deepEqual(replies[1].result, {});
  assert.equal(replies[3].result.tools.length, 3);
});

test('an unsupported protocol version is answered with the newest one', async () => {
  const { replies } = await session([line({ ...JSON.parse(initialize), params: { protocolVersion: '1999-01-01' } })]);
  assert.equal(replies[0].result.protocolVersion, '2025-11-25');
  assert.deepEqual(replies[0].result.serverInfo, serverInfo);
});

const protocolError = (code, message) => (reply, label) => {
  assert.equal(reply.error?.code, code, `${label}: ${JSON.stringify(reply).slice(0, 300)}`);
  assert.match(reply.error.message, message, label);
};
// An argument a model can correct is answered as the tool's own refusal.
const toolError = (message) => (reply, label) => {
  assert.equal(reply.result?.isError, true, `${label}: ${JSON.stringify(reply).slice(0, 300)}`);
  assert.match(reply.result.structuredContent.message, message, label);
  assert.equal(reply.result.content[0].text, reply.result.structuredContent.message, label);
};

test('unknown methods and tools and malformed requests are protocol errors, argument mistakes tool errors', async () => {
  const cases = [
    [line({ jsonrpc: '2.0', id: 1, method: 'tools/unknown' }), protocolError(-32601, /tools\/unknown/)],
    [call(2, 'prepare_work_package', {}), toolError(missingDocument)],
    [call(3, 'prepare_work_package', { input_xml: '<a/>', input_path: '/a' }), toolError(doubledDocument)],
    [call(4, 'prepare_work_package', { input_xml: ['<a/>'] }), toolError(/input_xml must be a string/)],
    [call(5, 'prepare_work_package', { input_path: 7 }), toolError(/input_path must be a string/)],
    [call(6, 'prepare_work_package', { input_path: 'in.xml' }), toolError(/input_path must be an absolute path/)],
    [call(7, 'prepare_work_package', { input_xml: '<a/>', continue_if_established: 1 }), toolError(/continue_if_established/)],
    [call(8, 'check_onsetra_input', { input_path: '../in.xml' }), toolError(/input_path must be an absolute path/)],
    [call(9, 'make_coffee', { input_xml: '<a/>' }), protocolError(-32602, /make_coffee/)],
    [line({ jsonrpc: '2.0', id: 10, method: 'tools/call', params: { name: 'check_onsetra_input', arguments: 'x' } }), protocolError(-32602, /arguments/)],
    [line({ jsonrpc: '2.0', id: 11, method: 'resources/read', params: { uri: 'file:///etc/passwd' } }), protocolError(-32002, /Resource not found/)],
    [line('[{"jsonrpc":"2.0","id":12,"method":"ping"}]'), protocolError(-32600, /object/)],
    [line(`${'['.repeat(100000)}${']'.repeat(100000)}`), protocolError(-32700, /nested/)],
    [line({ jsonrpc: '2.0', id: 14, method: 'tools/call', params: { arguments: {} } }), protocolError(-32602, /name/)],
  ];
  const { replies, err, status } = await session([line(initialize), ...cases.map(([text]) => text),
    line({ jsonrpc: '2.0', id: 99, method: 'ping' })]);
  assert.equal(status, 0);
  assert.equal(err, '');
  assert.equal(replies.length, cases.length + 2);
  cases.forEach(([text, judge], i) => judge(replies[i + 1], text.slice(0, 120)));
  assert.deepEqual(replies.at(-1), { jsonrpc: '2.0', id: 99, result: {} });
});

test('a message over 64 MiB is refused and the next line is served', async () => {
  const mib = 'x'.repeat(1 << 20);
  const chunks = [line(initialize), `{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"check_onsetra_input","arguments":{"input_xml":"`];
  for (let i = 0; i < 65; i++) chunks.push(mib);
  chunks.push('"}}}\n', line({ jsonrpc: '2.0', id: 2, method: 'ping' }));
  const { replies, status } = await session(chunks, { limitMs: 400_000 });
  assert.equal(status, 0);
  assert.equal(replies.length, 3);
  assert.equal(replies[1].id, 1, 'the id at the line\'s start');
  assert.equal(replies[1].error.code, -32600);
  assert.match(replies[1].error.message, /64 MiB/);
  assert.deepEqual(replies[2], { jsonrpc: '2.0', id: 2, result: {} });
});

test('a message over 64 MiB is refused under its id when the id comes last', async () => {
  const mib = 'x'.repeat(1 << 20);
  const chunks = [line(initialize), '{"jsonrpc":"2.0","method":"tools/call","params":{"name":"check_onsetra_input","arguments":{"input_xml":"'];
  for (let i = 0; i < 65; i++) chunks.push(mib);
  chunks.push('"}},"id":"last"}\n', line({ jsonrpc: '2.0', id: 2, method: 'ping' }));
  const { replies, status } = await session(chunks, { limitMs: 400_000 });
  assert.equal(status, 0);
  assert.equal(replies.length, 3);
  assert.equal(replies[1].id, 'last');
  assert.equal(replies[1].error.code, -32600);
  assert.deepEqual(replies[2], { jsonrpc: '2.0', id: 2, result: {} });
});

test('a message just under the limit is read whole', async () => {
  const head = '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"check_onsetra_input","arguments":{"input_xml":"';
  const tail = '"}}}';
  const body = 'x'.repeat(64 * (1 << 20) - head.length - tail.length);
  const { replies, status } = await session([line(initialize), head, body, `${tail}\n`], { limitMs: 400_000 });
  assert.equal(status, 0);
  assert.equal(replies[1].id, 1);
  assert.equal(replies[1].result.structuredContent.valid, false);
});

test('closing stdin at once ends the server with status 0 and no output', async () => {
  const { replies, err, status } = await session([]);
  assert.deepEqual([replies, err, status], [[], '', 0]);
});

test('a final line without a line feed is still answered', async () => {
  const { replies, status } = await session([line(initialize), JSON.stringify({ jsonrpc: '2.0', id: 5, method: 'ping' })]);
  assert.equal(status, 0);
  assert.deepEqual(replies[1], { jsonrpc: '2.0', id: 5, result: {} });
});

test('initialize answers each 2025-era revision and 2024-11-05 with the revision asked for', async () => {
  const versions = ['2025-11-25', '2025-06-18', '2025-03-26', '2024-11-05'];
  for (const version of versions) {
    const { replies } = await session([line(initializeAs(version))]);
    assert.equal(replies[0].result?.protocolVersion, version, version);
    assert.deepEqual(replies[0].result.serverInfo, serverInfo, version);
  }
});

test('byte-level faults: NUL bytes and lone surrogates', async () => {
  const ping = '{"jsonrpc":"2.0","id":3,"method":"ping"}';
  const read = (id, uri) => `{"jsonrpc":"2.0","id":${id},"method":"resources/read","params":{"uri":"${uri}"}}`;
  const answeredWith = (id, uriText) => (reply, label) => {
    assert.equal(reply.id, id, label);
    assert.equal(reply.error?.code, -32002, label);
    assert.ok(reply.error.message.endsWith(uriText), `${label}: ${reply.error.message}`);
  };
  const cases = [
    // A NUL must not end the message early: what precedes it is a whole ping.
    [`${ping}\0{"x":1}`, (reply, label) => assert.equal(reply.error?.code, -32700, label)],
    [`\0${ping}`, (reply, label) => assert.equal(reply.error?.code, -32700, label)],
    [ping.replace('ping', 'pi\0ng'), (reply, label) => assert.equal(reply.error?.code, -32700, label)],
    // Escaped surrogates that pair with nothing are read as U+FFFD.
    [read(4, 'onsetra://examples/\\ud800.xml'), answeredWith(4, 'onsetra://examples/\uFFFD.xml')],
    [read(5, 'onsetra://examples/\\udc00.xml'), answeredWith(5, 'onsetra://examples/\uFFFD.xml')],
    [read(6, 'onsetra://examples/\\ud800\\u0041.xml'), answeredWith(6, 'onsetra://examples/\uFFFDA.xml')],
    [read(7, 'onsetra://examples/\\ud83d\\ude00.xml'), answeredWith(7, 'onsetra://examples/\u{1F600}.xml')],
  ];
  const { replies, err, status } = await session([line(initialize), ...cases.map(([text]) => line(text)),
    line({ jsonrpc: '2.0', id: 99, method: 'ping' })]);
  assert.equal(status, 0);
  assert.equal(err, '');
  assert.equal(replies.length, cases.length + 2);
  cases.forEach(([text, judge], i) => judge(replies[i + 1], JSON.stringify(text.slice(0, 80))));
  assert.deepEqual(replies.at(-1), { jsonrpc: '2.0', id: 99, result: {} });
});

test('a 2025-03-26 session answers a batch with an array of replies', async () => {
  const ping = (id) => ({ jsonrpc: '2.0', id, method: 'ping' });
  const cases = [
    [[ping(1), { jsonrpc: '2.0', id: 2, method: 'tools/list' }, { jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 1 } }],
      (reply, label) => {
        assert.ok(Array.isArray(reply), `${label}: ${JSON.stringify(reply).slice(0, 200)}`);
        assert.deepEqual(reply.map((r) => r.id).sort(), [1, 2], label);
        assert.deepEqual(reply.find((r) => r.id === 1).result, {});
        assert.equal(reply.find((r) => r.id === 2).result.tools.length, 3);
      }],
    // Nothing but notifications: nothing is written.
    [[{ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 1 } }], null],
  ];
  for (const [batch, judge] of cases) {
    const { replies, err } = await session([
      line(initializeAs('2025-03-26')), line({ jsonrpc: '2.0', method: 'notifications/initialized' }),
      line(batch), line(ping(99)),
    ]);
    const label = JSON.stringify(batch).slice(0, 120);
    assert.equal(err, '', label);
    assert.deepEqual(replies.at(-1), { jsonrpc: '2.0', id: 99, result: {} }, label);
    assert.equal(replies.length, judge ? 3 : 2, label);
    if (judge) judge(replies[1], label);
  }
});

test('--max-input sets the limit for input_xml and input_path', async () => {
  const scratch = makeScratch();
  try {
    const overOne = 'x'.repeat((1 << 20) + 1);
    const file = scratch.file('over.xml', overOne);
    const message = 'Unable to read Onsetra input: input is larger than the limit of 1 MiB';
    const { replies, err } = await session([line(initialize), call(1, 'check_onsetra_input', { input_xml: overOne }),
      call(2, 'check_onsetra_input', { input_path: file }),
      call(3, 'check_onsetra_input', { input_xml: overOne.slice(1) })],
    { args: ['--max-input', '1', '--allow', scratch.dir] });
    assert.equal(err, '');
    assert.deepEqual(replies[1].result.structuredContent, { valid: false, message, next_step: nextStep.refused });
    assert.deepEqual(replies[2].result.structuredContent, { valid: false, message, next_step: nextStep.refused });
    assert.notEqual(replies[3].result.structuredContent.message, message, 'exactly 1 MiB is read');
  } finally {
    scratch.remove();
  }
});

test('the command line: --help and --version answer on stdout, a mistake is named on stderr', () => {
  const cases = [
    [['--version'], 0, /1\.0\.0/],
    [['--help'], 0, /^(?=[\s\S]*--allow)(?=[\s\S]*--max-input)/],
    [['--frobnicate'], 'refused', /--frobnicate/],
    [['--allow'], 'refused', /--allow/],
    [['--max-input', 'lots'], 'refused', /--max-input/],
    [['--max-input', '0'], 'refused', /--max-input/],
    [['--max-input', '2048'], 'refused', /--max-input/],
    [['--allow', '/no/such/directory'], 'refused', /\/no\/such\/directory/],
  ];
  for (const [args, status, text] of cases) {
    const run = spawnSync(mcpPath, args, { input: '', encoding: 'utf8', timeout: 20_000 });
    const label = args.join(' ');
    if (status === 0) {
      assert.equal(run.status, 0, label);
      assert.match(run.stdout, text, label);
      assert.equal(run.stderr, '', label);
    } else {
      assert.ok(run.status !== 0 && run.status !== null, `${label}: exit status ${run.status}`);
      assert.equal(run.stdout, '', `${label}: stdout carries only protocol messages`);
      assert.match(run.stderr.split('\n')[0], text, `${label}: the first line names the mistake`);
    }
  }
});

// Revision 2026-07-28: no handshake; every request names its revision and
// the client's capabilities in params._meta.
const modernVersion = '2026-07-28';
const versionKey = 'io.modelcontextprotocol/protocolVersion';
const capabilitiesKey = 'io.modelcontextprotocol/clientCapabilities';
const serverInfoKey = 'io.modelcontextprotocol/serverInfo';
const modernMeta = {
  [versionKey]: modernVersion, [capabilitiesKey]: {}, 'io.modelcontextprotocol/clientInfo': { name: 'raw', version: '1' },
};
// A stateless request; `meta` replaces keys of the usual _meta (undefined drops one).
const modern = (id, method, params = {}, meta = {}) => line({
  jsonrpc: '2.0', id, method, params: { ...params, _meta: { ...modernMeta, ...meta } },
});

const complete = (reply, label) => {
  assert.equal(reply.result?.resultType, 'complete', `${label}: ${JSON.stringify(reply).slice(0, 300)}`);
  assert.deepEqual(reply.result._meta?.[serverInfoKey], serverInfo, label);
};
const cacheable = (reply, label) => {
  complete(reply, label);
  assert.ok(Number.isInteger(reply.result.ttlMs) && reply.result.ttlMs >= 0, `${label}: ttlMs ${reply.result.ttlMs}`);
  assert.ok(['public', 'private'].includes(reply.result.cacheScope), `${label}: cacheScope ${reply.result.cacheScope}`);
};
const discovered = (reply, label) => {
  cacheable(reply, label);
  const { supportedVersions, capabilities, instructions } = reply.result;
  assert.ok(supportedVersions.includes(modernVersion), label);
  assert.equal(typeof capabilities.tools, 'object', label);
  assert.equal(typeof capabilities.resources, 'object', label);
  assert.match(instructions, /prepare_work_package/, label);
};

test('stateless requests are served without a handshake, and a wrong _meta is refused', async (context) => {
  const uncertain = example('uncertain');
  const cases = [
    ['server/discover', modern(1, 'server/discover'), discovered],
    ['tools/list', modern(2, 'tools/list'), (reply, label) => {
      cacheable(reply, label);
      assert.deepEqual(reply.result.tools.map((t) => t.name).sort(), ['check_onsetra_input', 'prepare_work_package', 'review_completion_report']);
    }],
    ['resources/list', modern(3, 'resources/list'), (reply, label) => {
      cacheable(reply, label);
      assert.ok(reply.result.resources.some((r) => r.uri === 'onsetra://examples/uncertain.xml'), label);
    }],
    ['resources/templates/list', modern(4, 'resources/templates/list'), (reply, label) => {
      cacheable(reply, label);
      assert.deepEqual(reply.result.resourceTemplates, [], label);
    }],
    ['resources/read', modern(5, 'resources/read', { uri: 'onsetra://examples/uncertain.xml' }), (reply, label) => {
      cacheable(reply, label);
      assert.equal(reply.result.contents[0].text, readFileSync(uncertain, 'utf8'), label);
    }],
    ['tools/call by path', modern(6, 'tools/call', { name: 'check_onsetra_input', arguments: { input_path: uncertain } }), (reply, label) => {
      complete(reply, label);
      assert.deepEqual(reply.result.structuredContent,
        { valid: true, classification: 'Uncertain', next_step: nextStep.valid }, label);
    }],
    ['tools/call by text', modern(7, 'tools/call', { name: 'prepare_work_package', arguments: { input_xml: exampleText('uncertain') } }),
      (reply, label) => {
        complete(reply, label);
        assert.equal(reply.result.structuredContent.outcome, 'package_ready', label);
      }],
    ['tools/call with a relative path', modern(8, 'tools/call', { name: 'prepare_work_package', arguments: { input_path: 'relative.xml' } }),
      (reply, label) => {
        complete(reply, label);
        toolError(/input_path must be an absolute path/)(reply, label);
      }],
    ['no protocolVersion in _meta', modern(9, 'tools/list', {}, { [versionKey]: undefined }), protocolError(-32602, /protocolVersion/)],
    ['no clientCapabilities in _meta', modern(10, 'tools/list', {}, { [capabilitiesKey]: undefined }), protocolError(-32602, /clientCapabilities/)],
    ['clientCapabilities not an object', modern(11, 'tools/list', {}, { [capabilitiesKey]: 'none' }), protocolError(-32602, /clientCapabilities/)],
    ['server/discover without clientCapabilities', modern(12, 'server/discover', {}, { [capabilitiesKey]: undefined }), protocolError(-32602, /clientCapabilities/)],
    ['an unsupported protocolVersion', modern(13, 'tools/list', {}, { [versionKey]: '1900-01-01' }), (reply, label) => {
      protocolError(-32022, /version/i)(reply, label);
      assert.equal(reply.error.data.requested, '1900-01-01', label);
      assert.ok(reply.error.data.supported.includes(modernVersion), label);
    }],
    ['an unknown tool', modern(14, 'tools/call', { name: 'make_coffee', arguments: {} }), protocolError(-32602, /make_coffee/)],
    ['an unknown resource', modern(15, 'resources/read', { uri: 'onsetra://examples/none.xml' }), protocolError(-32602, /onsetra:\/\/examples\/none\.xml/)],
    ['ping, which the revision has not', modern(16, 'ping'), protocolError(-32601, /ping/)],
    ['an unknown method', modern(17, 'no/such/method'), protocolError(-32601, /no\/such\/method/)],
    ['tools/call with arguments not an object', modern(18, 'tools/call', { name: 'check_onsetra_input', arguments: 'x' }), protocolError(-32602, /arguments/)],
  ];
  const cancelled = line({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 6, _meta: modernMeta } });
  const { replies, err, status } = await session([...cases.map(([, text]) => text), cancelled,
    modern(99, 'server/discover')]);
  assert.equal(status, 0);
  assert.equal(err, '');
  assert.equal(replies.length, cases.length + 1, 'one reply to each request and none to the notification');
  // One subtest a row, so that every row that fails is reported.
  for (const [i, [label, text, judge]] of cases.entries()) {
    await context.test(label, () => {
      assert.equal(replies[i].id, i + 1);
      judge(replies[i], text.slice(0, 160));
    });
  }
  // The versions in the refusal are the versions discover offers.
  assert.deepEqual(replies[12].error.data.supported, replies.at(-1).result.supportedVersions);
});

test('server/discover is answered before, between and after the requests of either era', async () => {
  const legacy = (id, method) => line({ jsonrpc: '2.0', id, method });
  const { replies, err } = await session([
    modern(1, 'server/discover'),
    modern(2, 'tools/list'),
    legacy(3, 'tools/list'), // stateless requests open no session
    modern(4, 'server/discover'),
    line(initialize),
    line({ jsonrpc: '2.0', method: 'notifications/initialized' }),
    legacy(5, 'tools/list'),
    modern(6, 'server/discover'),
    modern(7, 'tools/list'), // once a handshake opened it, the session's revision judges
    legacy(8, 'ping'),
  ]);
  assert.equal(err, '');
  const byId = new Map(replies.map((r) => [r.id, r]));
  for (const id of [1, 4, 6]) discovered(byId.get(id), `discover ${id}`);
  assert.deepEqual(byId.get(4).result, byId.get(1).result);
  assert.deepEqual(byId.get(6).result, byId.get(1).result);
  assert.equal(byId.get(3).error?.code, -32600, 'a request without _meta before initialize');
  assert.equal(byId.get(0).result.protocolVersion, '2025-11-25');
  cacheable(byId.get(2), 'modern tools/list 2');
  assert.equal(byId.get(7).result.resultType, undefined, 'a request with _meta in a 2025 session');
  assert.deepEqual(byId.get(7).result.tools, byId.get(2).result.tools);
  const legacyList = byId.get(5).result;
  assert.equal(legacyList.resultType, undefined, 'a 2025 result is as it was');
  assert.deepEqual(legacyList.tools, byId.get(2).result.tools);
  assert.deepEqual(byId.get(8).result, {});
});

// A line-by-line conversation with the server, for exchanges where the server
// asks the client something and what is sent next depends on it.
function converse(args) {
  const child = spawn(mcpPath, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  const waiting = [];
  const lines = [];
  let rest = '';
  let err = '';
  child.stderr.setEncoding('utf8').on('data', (d) => { err += d; });
  child.stdout.setEncoding('utf8').on('data', (chunk) => {
    const parts = (rest + chunk).split('\n');
    rest = parts.pop();
    for (const part of parts) lines.push(JSON.parse(part));
    while (waiting.length > 0 && lines.length > 0) waiting.shift()(lines.shift());
  });
  return {
    send(message) { child.stdin.write(line(message)); },
    next(limitMs = 20_000) {
      if (lines.length > 0) return Promise.resolve(lines.shift());
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no line from the server')), limitMs);
        waiting.push((message) => { clearTimeout(timer); resolve(message); });
      });
    },
    close() {
      child.stdin.end();
      return new Promise((resolve) => child.on('close', (status) => resolve({ status, err })));
    },
  };
}

test('an input object of 5,000 facts is served, and an unknown member is named', async () => {
  const facts = Array.from({ length: 5000 }, (_, i) => ({
    id: `E${i + 1}`, type: 'capability', subject: `Part ${i + 1}`, state: 'WORKING', location: `src/part${i + 1}.c`,
  }));
  facts[1].state = 'NOT_PRESENT';
  const input = {
    executor: 'CODEX', user_intent: 'Add part two.', current_state: 'Part two is missing.',
    requested_change: { target_ref: 'E2', text: 'Add part two.' }, facts,
  };
  const { replies, err, status } = await session([
    line(initialize),
    // The id after the arguments, as some clients write it.
    `{"jsonrpc":"2.0","method":"tools/call","params":${JSON.stringify({ name: 'check_onsetra_input', arguments: { input } })},"id":2}\n`,
    call(3, 'check_onsetra_input', { input: { ...input, known_constraints: ['Keep the API.'] } }),
  ]);
  assert.equal(status, 0);
  assert.equal(err, '');
  const byId = new Map(replies.map((r) => [r.id, r]));
  assert.deepEqual(byId.get(2).result.structuredContent.valid, true, JSON.stringify(byId.get(2)).slice(0, 300));
  assert.equal(byId.get(2).result.structuredContent.classification, 'NewIncrement');
  const unknown = byId.get(3).result;
  assert.equal(unknown.isError, true);
  assert.equal(unknown.structuredContent.message,
    'Invalid arguments: input.known_constraints is not a field of input; did you mean input.constraints?');
});

test('a client that never answers roots/list holds no call for long', async () => {
  const server = converse(['--allow', sourceDir]);
  try {
    server.send(initializeAs('2025-11-25', { roots: { listChanged: true } }));
    assert.equal((await server.next()).id, 0);
    server.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
    assert.equal((await server.next()).method, 'roots/list');
    // A call that reads no file is answered at once; one that does, once the
    // wait is over, with the reason.
    server.send({ jsonrpc: '2.0', id: 1, method: 'tools/call',
      params: { name: 'check_onsetra_input', arguments: { input_path: example('uncertain') } } });
    server.send({ jsonrpc: '2.0', id: 2, method: 'tools/call',
      params: { name: 'check_onsetra_input', arguments: { input_xml: exampleText('uncertain') } } });
    server.send({ jsonrpc: '2.0', id: 3, method: 'ping' });
    const first = await server.next();
    assert.equal(first.id, 2);
    assert.equal(first.result.structuredContent.valid, true);
    assert.deepEqual(await server.next(), { jsonrpc: '2.0', id: 3, result: {} });
    const waited = await server.next();
    assert.equal(waited.id, 1);
    assert.equal(waited.result.isError, true);
    assert.match(waited.result.structuredContent.message, /the client did not list its roots/);
  } finally {
    const { status, err } = await server.close();
    assert.equal(status, 0);
    assert.equal(err, '');
  }
});

test('a tool call made while roots/list is unanswered waits for the roots', async () => {
  const scratch = makeScratch();
  const server = converse(['--allow', sourceDir, '--allow', scratch.dir]);
  try {
    const inScratch = scratch.file('in.xml', exampleText('uncertain'));
    server.send(initializeAs('2025-11-25', { roots: { listChanged: true } }));
    assert.equal((await server.next()).id, 0);
    server.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
    // [what prompts the server to ask, the roots given, the file, read?]
    const cases = [
      [null, [scratch.dir], example('uncertain'), false],
      [{ jsonrpc: '2.0', method: 'notifications/roots/list_changed' }, [sourceDir], example('uncertain'), true],
      [{ jsonrpc: '2.0', method: 'notifications/roots/list_changed' }, [sourceDir], inScratch, false],
    ];
    let id = 1;
    for (const [prompt, roots, file, read] of cases) {
      if (prompt) server.send(prompt);
      const asked = await server.next();
      assert.equal(asked.method, 'roots/list', JSON.stringify(asked));
      const callId = id++;
      server.send({ jsonrpc: '2.0', id: callId, method: 'tools/call',
        params: { name: 'check_onsetra_input', arguments: { input_path: file } } });
      server.send({ jsonrpc: '2.0', id: asked.id,
        result: { roots: roots.map((dir) => ({ uri: pathToFileURL(dir).href })) } });
      const reply = await server.next();
      const label = `roots ${roots}: ${file}`;
      assert.equal(reply.id, callId, label);
      assert.equal(reply.result.isError, !read, `${label}: ${JSON.stringify(reply.result.structuredContent)}`);
      assert.equal(reply.result.structuredContent.valid, read, label);
    }
  } finally {
    const { status, err } = await server.close();
    scratch.remove();
    assert.equal(status, 0);
    assert.equal(err, '');
  }
});
