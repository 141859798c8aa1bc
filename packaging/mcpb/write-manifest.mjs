// Writes the MCP Bundle's manifest: the template's fixed fields, the release's
// version, description and author as the build gives them, and the tools and
// prompts exactly as the server itself lists them, so the manifest never
// describes a server other than the one it ships.
//   node write-manifest.mjs --template FILE --server PROGRAM --version V
//                           --description TEXT --author NAME --output FILE
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { parseArgs } from 'node:util';

const { values: options } = parseArgs({
  options: Object.fromEntries(['template', 'server', 'version', 'description', 'author', 'output']
    .map((name) => [name, { type: 'string' }])),
});
for (const [name, value] of Object.entries(options)) {
  if (!value) throw new Error(`write-manifest.mjs: --${name} is missing`);
}

// The manifest's prompt text is a template its host fills in: each required
// argument stands as ${arguments.NAME} where the server puts its value.
const placeholder = (name) => `\${arguments.${name}}`;

// Asks the server in one session: the handshake, then each request in turn.
async function ask(server, requests) {
  const child = spawn(server, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const replies = new Map();
  const lines = createInterface({ input: child.stdout });
  const ended = new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('close', (status) => (status === 0 ? resolve() : reject(new Error(`${server} ended with ${status}`))));
  });
  const send = (message) => child.stdin.write(`${JSON.stringify({ jsonrpc: '2.0', ...message })}\n`);
  send({
    id: 0, method: 'initialize',
    params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'write-manifest', version: '1' } },
  });
  send({ method: 'notifications/initialized' });
  requests.forEach((request, index) => send({ id: index + 1, ...request }));
  for await (const line of lines) {
    const reply = JSON.parse(line);
    if (reply.error) throw new Error(`${server}: ${JSON.stringify(reply.error)}`);
    replies.set(reply.id, reply.result);
    if (replies.size === requests.length + 1) break;
  }
  child.stdin.end();
  await ended;
  return requests.map((_, index) => replies.get(index + 1));
}

const [{ tools }, { prompts }] = await ask(options.server, [{ method: 'tools/list' }, { method: 'prompts/list' }]);
const templateArguments = prompts.map((prompt) =>
  Object.fromEntries(prompt.arguments.filter((a) => a.required).map((a) => [a.name, placeholder(a.name)])));
const texts = await ask(options.server, prompts.map((prompt, index) => ({
  method: 'prompts/get', params: { name: prompt.name, arguments: templateArguments[index] },
})));

const { manifest_version, name, display_name, ...fixed } = JSON.parse(readFileSync(options.template, 'utf8'));
const manifest = {
  manifest_version,
  name,
  display_name,
  version: options.version,
  description: options.description,
  author: { name: options.author },
  ...fixed,
  tools: tools.map(({ name, description }) => ({ name, description })),
  prompts: prompts.map((prompt, index) => ({
    name: prompt.name,
    description: prompt.description,
    arguments: Object.keys(templateArguments[index]),
    text: texts[index].messages.map((message) => message.content.text).join('\n\n'),
  })),
};
writeFileSync(options.output, `${JSON.stringify(manifest, null, 2)}\n`);
