// onsetra-mcp fed raw bytes, for what a well-behaved client never sends:
// malformed lines, calls before initialize, bad arguments, a message over the
// size limit. Every reply must be one JSON line on stdout, and the server must
// go on serving after each fault.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = path.resolve(here, '../..');
const mcpPath = process.env.ONSETRA_MCP ?? path.join(sourceDir, 'build/onsetra-mcp');
const initialize = JSON.stringify({
  jsonrpc: '2.0', id: 0, method: 'initialize',
  params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
});

// Starts the server, writes `chunks` to its stdin, closes it, and resolves
// with every stdout line parsed, the stderr text and the exit status. The
// sanitizer build needs minutes for a 64 MiB message, hence the long limit.
function session(chunks, limitMs = 60_000) {
  return new Promise((resolve, reject) => {
    const child = spawn(mcpPath, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { out += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { err += d; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('server hung')); }, limitMs);
    child.on('error', reject);
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      // Thrown here, a failure would escape the test; it rejects the session.
      try {
        assert.ok(out === '' || out.endsWith('\n'), 'every reply ends with a line feed');
        const replies = out.split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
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
  assert.equal(replies[3].result.tools.length, 2);
});

test('an unsupported protocol version is answered with the newest one', async () => {
  const { replies } = await session([line({ ...JSON.parse(initialize), params: { protocolVersion: '1999-01-01' } })]);
  assert.equal(replies[0].result.protocolVersion, '2025-11-25');
  assert.deepEqual(replies[0].result.serverInfo, { name: 'onsetra', version: process.env.ONSETRA_VERSION });
});

test('unknown methods, unknown tools and bad arguments are protocol errors', async () => {
  const cases = [
    [line({ jsonrpc: '2.0', id: 1, method: 'tools/unknown' }), -32601, /tools\/unknown/],
    [call(2, 'prepare_work_package', {}), -32602, /input_xml or input_path/],
    [call(3, 'prepare_work_package', { input_xml: '<a/>', input_path: '/a' }), -32602, /input_xml and input_path/],
    [call(4, 'prepare_work_package', { input_xml: ['<a/>'] }), -32602, /input_xml must be a string/],
    [call(5, 'prepare_work_package', { input_path: 7 }), -32602, /input_path must be a string/],
    [call(6, 'prepare_work_package', { input_path: 'in.xml' }), -32602, /input_path must be an absolute path/],
    [call(7, 'prepare_work_package', { input_xml: '<a/>', continue_if_established: 1 }), -32602, /continue_if_established/],
    [call(8, 'check_onsetra_input', { input_path: '../in.xml' }), -32602, /input_path must be an absolute path/],
    [call(9, 'make_coffee', { input_xml: '<a/>' }), -32602, /make_coffee/],
    [line({ jsonrpc: '2.0', id: 10, method: 'tools/call', params: { name: 'check_onsetra_input', arguments: 'x' } }), -32602, /arguments/],
    [line({ jsonrpc: '2.0', id: 11, method: 'resources/read', params: { uri: 'file:///etc/passwd' } }), -32002, /Resource not found/],
    [line('[{"jsonrpc":"2.0","id":12,"method":"ping"}]'), -32600, /object/],
    [line(`${'['.repeat(100000)}${']'.repeat(100000)}`), -32700, /nested/],
  ];
  const { replies, err, status } = await session([line(initialize), ...cases.map(([text]) => text),
    line({ jsonrpc: '2.0', id: 99, method: 'ping' })]);
  assert.equal(status, 0);
  assert.equal(err, '');
  assert.equal(replies.length, cases.length + 2);
  cases.forEach(([text, code, message], i) => {
    const reply = replies[i + 1];
    assert.equal(reply.error?.code, code, text.slice(0, 120));
    assert.match(reply.error.message, message, text.slice(0, 120));
  });
  assert.deepEqual(replies.at(-1), { jsonrpc: '2.0', id: 99, result: {} });
});

test('a message over 64 MiB is refused and the next line is served', async () => {
  const mib = 'x'.repeat(1 << 20);
  const chunks = [line(initialize), `{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"check_onsetra_input","arguments":{"input_xml":"`];
  for (let i = 0; i < 65; i++) chunks.push(mib);
  chunks.push('"}}}\n', line({ jsonrpc: '2.0', id: 2, method: 'ping' }));
  const { replies, status } = await session(chunks, 400_000);
  assert.equal(status, 0);
  assert.equal(replies.length, 3);
  assert.equal(replies[1].id, null);
  assert.equal(replies[1].error.code, -32600);
  assert.match(replies[1].error.message, /64 MiB/);
  assert.deepEqual(replies[2], { jsonrpc: '2.0', id: 2, result: {} });
});

test('a message just under the limit is read whole', async () => {
  const head = '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"check_onsetra_input","arguments":{"input_xml":"';
  const tail = '"}}}';
  const body = 'x'.repeat(64 * (1 << 20) - head.length - tail.length);
  const { replies, status } = await session([line(initialize), head, body, `${tail}\n`], 400_000);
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
