// Drives onsetra-mcp for scripts/bench-mcp.sh and prints its figures:
//   small   average tools/call time of prepare_work_package on a small input
//           (input_xml), over CALLS calls in one process: once in a 2025-11-25
//           session opened by initialize, once as stateless 2026-07-28
//           requests that each carry the revision and capabilities in _meta
//   large   median time of prepare_work_package on a large file (input_path)
//           against onsetra-cli on the same file, alternating, ROUNDS each
//   memory  resident memory over a session of mixed calls (valid, invalid,
//           malformed lines, bad arguments), sampled every 100 calls
// A call's time runs from writing its line to reading the whole reply line;
// the reply is not parsed, so the driver's own JSON work stays out of it.
//   node scripts/bench-mcp.mjs MCP CLI SMALL_XML LARGE_XML EXAMPLES_DIR [CALLS] [ROUNDS] [MIXED]
import { spawn, spawnSync } from 'node:child_process';
import { openSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const [mcp, cli, smallXml, largeXml, examplesDir] = process.argv.slice(2, 7);
const calls = Number(process.argv[7] ?? 1000);
const rounds = Number(process.argv[8] ?? 5);
const mixed = Number(process.argv[9] ?? 10000);

// What a 2026-07-28 request carries in params._meta instead of a handshake.
const statelessMeta = {
  'io.modelcontextprotocol/protocolVersion': '2026-07-28',
  'io.modelcontextprotocol/clientCapabilities': {},
  'io.modelcontextprotocol/clientInfo': { name: 'bench', version: '1' },
};

// The large document is above the server's default input limit; it gets
// onsetra-cli's, so that both read the same file under the same bound.
const inputLimitMiB = 256;

class Server {
  constructor() {
    const allowed = [path.dirname(path.resolve(largeXml)), path.resolve(examplesDir)];
    const args = [...allowed.flatMap((dir) => ['--allow', dir]), '--max-input', `${inputLimitMiB}`];
    this.child = spawn(mcp, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    this.pending = [];
    this.chunks = [];
    this.child.stdout.on('data', (chunk) => this.receive(chunk));
  }

  receive(chunk) {
    let start = 0;
    for (let end = chunk.indexOf(10); end !== -1; end = chunk.indexOf(10, start)) {
      this.chunks.push(chunk.subarray(start, end));
      const line = Buffer.concat(this.chunks);
      this.chunks = [];
      this.pending.shift()(line);
      start = end + 1;
    }
    if (start < chunk.length) this.chunks.push(chunk.subarray(start));
  }

  // Sends one line and resolves with the reply line's bytes.
  send(text) {
    return new Promise((resolve) => {
      this.pending.push(resolve);
      this.child.stdin.write(`${text}\n`);
    });
  }

  // Sends a line that gets no reply (a notification).
  notify(text) { this.child.stdin.write(`${text}\n`); }

  rssKiB() {
    const status = readFileSync(`/proc/${this.child.pid}/status`, 'utf8');
    return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
  }

  async start() {
    await this.send(JSON.stringify({
      jsonrpc: '2.0', id: 0, method: 'initialize',
      params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'bench', version: '1' } },
    }));
    this.notify('{"jsonrpc":"2.0","method":"notifications/initialized"}');
    return this;
  }

  stop() {
    this.child.stdin.end();
    return new Promise((resolve) => this.child.on('close', resolve));
  }
}

let nextId = 1;
const call = (name, args, meta) => JSON.stringify({
  jsonrpc: '2.0', id: nextId++, method: 'tools/call', params: { name, arguments: args, ...(meta && { _meta: meta }) },
});
const milliseconds = (since) => Number(process.hrtime.bigint() - since) / 1e6;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

async function timed(server, line) {
  const start = process.hrtime.bigint();
  const reply = await server.send(line);
  const ms = milliseconds(start);
  if (!reply.includes('"package_ready"')) throw new Error(`not a package: ${reply.subarray(0, 300)}`);
  return ms;
}

async function small(revision, stateless) {
  const server = stateless ? new Server() : await new Server().start();
  const line = call('prepare_work_package', { input_xml: readFileSync(smallXml, 'utf8') },
    stateless ? statelessMeta : undefined);
  let total = 0;
  for (let i = 0; i < calls; i++) total += await timed(server, line);
  await server.stop();
  console.log(`small, ${revision}: ${readFileSync(smallXml).length} bytes, ${calls} calls in one process, ` +
    `mean ${(total / calls).toFixed(3)} ms per call`);
}

async function large() {
  const server = await new Server().start();
  const line = call('prepare_work_package', { input_path: path.resolve(largeXml) });
  const nowhere = openSync('/dev/null', 'w');
  const mcpTimes = [];
  const cliTimes = [];
  for (let round = 0; round < rounds; round++) {
    mcpTimes.push(await timed(server, line));
    const start = process.hrtime.bigint();
    const run = spawnSync(cli, [largeXml], { stdio: ['ignore', nowhere, 'inherit'] });
    cliTimes.push(milliseconds(start));
    if (run.status !== 0) throw new Error(`onsetra-cli exited with ${run.status}`);
  }
  const peak = server.rssKiB();
  await server.stop();
  const [m, c] = [median(mcpTimes), median(cliTimes)];
  console.log(`large: ${readFileSync(largeXml).length} bytes, ${rounds} rounds alternating; ` +
    `median onsetra-mcp call ${m.toFixed(1)} ms, onsetra-cli run ${c.toFixed(1)} ms, ` +
    `ratio ${(m / c).toFixed(2)}; server RSS after the calls ${(peak / 1024).toFixed(1)} MiB`);
}

async function memory() {
  const examples = readdirSync(examplesDir).filter((f) => f.endsWith('.xml'))
    .map((f) => readFileSync(path.join(examplesDir, f), 'utf8'));
  const lines = [
    ...examples.map((text) => call('prepare_work_package', { input_xml: text })),
    ...examples.map((text) => call('check_onsetra_input', { input_xml: text })),
    call('prepare_work_package', { input_xml: examples[0], continue_if_established: true }),
    call('prepare_work_package', { input_xml: '<onsetra_input version="1.2">' }),
    call('prepare_work_package', { input_path: path.resolve(examplesDir, 'none.xml') }),
    call('prepare_work_package', { input_path: 'relative.xml' }),
    call('no_such_tool', {}),
    '{"jsonrpc":"2.0","id":"x","method":',
    'not json at all',
    JSON.stringify({ jsonrpc: '2.0', id: 'r', method: 'resources/read', params: { uri: 'onsetra://examples/uncertain.xml' } }),
  ];
  const server = await new Server().start();
  let atThousand = 0;
  let highest = 0;
  let first = 0;
  for (let i = 1; i <= mixed; i++) {
    await server.send(lines[i % lines.length].replace(/"id":\d+/, `"id":${i}`));
    if (i % 100 === 0) {
      const rss = server.rssKiB();
      if (i === 100) first = rss;
      if (i === 1000) atThousand = rss;
      if (i >= 1000) highest = Math.max(highest, rss);
    }
  }
  const last = server.rssKiB();
  await server.stop();
  console.log(`memory: ${mixed} mixed calls; RSS after 100 calls ${first} KiB, after 1,000 ` +
    `${atThousand} KiB, highest after that ${highest} KiB, at the end ${last} KiB; growth after ` +
    `1,000 calls ${(((highest - atThousand) / atThousand) * 100).toFixed(1)} %`);
}

await small('2025-11-25 session', false);
await small('2026-07-28 stateless', true);
await large();
await memory();
