// The MCP Bundle as a host installs and starts it: unpacked by the MCP Bundle
// library's own unpacker, the command line worked out by the library's own
// expansion of the manifest (the code hosts run) for two folders a person
// allowed, and the server so started driven by the official SDK client and
// held to onsetra-cli. One run per entry of the manifest:
//   ONSETRA_BUNDLE=FILE.mcpb ONSETRA_BUNDLE_PLATFORM=linux node --test bundle.test.mjs
//   ONSETRA_BUNDLE=FILE.mcpb ONSETRA_BUNDLE_PLATFORM=win32 ONSETRA_WINE=wine-run.sh node --test ...
// ONSETRA_CLI names the onsetra-cli whose answers are expected.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
// The packages are installed where they are locked: the MCP Bundle CLI beside
// the bundle's sources, the SDK beside the agent server's client tests.
import {
  getMcpConfigForManifest, unpackExtension,
} from '../../packaging/mcpb/node_modules/@anthropic-ai/mcpb/dist/index.js';
import { Client } from '../mcp/node_modules/@modelcontextprotocol/sdk/dist/esm/client/index.js';
import { StdioClientTransport } from '../mcp/node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js';
import {
  answerOf, example, exampleNames, expectedCheck, expectedPrepare, makeScratch, serverVersion, sourceDir,
} from '../mcp/lib/onsetra.js';
import { assertAnsweredAsWritten, inputObjects } from '../mcp/lib/input_objects.js';

const bundle = process.env.ONSETRA_BUNDLE;
const platform = process.env.ONSETRA_BUNDLE_PLATFORM ?? 'linux';
const wine = process.env.ONSETRA_WINE;
const mcpbCli = path.join(sourceDir, 'packaging/mcpb/node_modules/@anthropic-ai/mcpb/dist/cli/cli.js');
// The server with its three tools, the schemas, the examples and the icon.
const sizeLimit = 2_500_000;
// Wine starts slowly the first time.
const patience = { timeout: 180_000 };

// A path as the server sees it: Wine shows the Linux root as drive Z:.
const hostPath = (file) => (platform === 'win32' ? `Z:${file.replaceAll('/', '\\')}` : file);

let unpacked;
let manifest;
let allowed;
let outside;
let launch;
let client;
let stderrText = '';

// What a host on `platform` starts for these folders: its own expansion of the
// manifest, which picks the platform's entry by process.platform.
async function launchFor(folders) {
  const real = Object.getOwnPropertyDescriptor(process, 'platform');
  Object.defineProperty(process, 'platform', { ...real, value: platform });
  try {
    return await getMcpConfigForManifest({
      manifest, extensionPath: hostPath(unpacked.dir), systemDirs: {},
      userConfig: { allowed_directories: folders.map(hostPath) },
      pathSeparator: platform === 'win32' ? '\\' : '/',
    });
  } finally {
    Object.defineProperty(process, 'platform', real);
  }
}

before(async () => {
  assert.ok(bundle, 'ONSETRA_BUNDLE names the bundle');
  unpacked = makeScratch();
  assert.ok(await unpackExtension({ mcpbPath: bundle, outputDir: unpacked.dir, silent: true }));
  manifest = JSON.parse(readFileSync(path.join(unpacked.dir, 'manifest.json'), 'utf8'));
  allowed = [makeScratch(), makeScratch()];
  outside = makeScratch();
  launch = await launchFor(allowed.map((folder) => folder.dir));
  const transport = new StdioClientTransport({
    command: platform === 'win32' ? wine : launch.command,
    args: platform === 'win32' ? [launch.command, ...launch.args] : launch.args,
    stderr: 'pipe',
  });
  transport.stderr.on('data', (chunk) => { stderrText += chunk; });
  client = new Client({ name: 'onsetra-bundle-test', version: 'test' });
  await client.connect(transport);
}, patience);

after(async () => {
  await client?.close();
  for (const scratch of [unpacked, ...(allowed ?? []), outside]) scratch?.remove();
  assert.equal(stderrText, '', 'the server wrote nothing on stderr');
});

test('the bundle is under 2.5 MB and its manifest passes mcpb validate without a word of warning', () => {
  const { size } = statSync(bundle);
  assert.ok(size < sizeLimit, `${path.basename(bundle)} is ${size} bytes, not under ${sizeLimit}`);
  const run = spawnSync(process.execPath, [mcpbCli, 'validate', path.join(unpacked.dir, 'manifest.json')],
    { encoding: 'utf8' });
  assert.deepEqual([run.status, run.stdout, run.stderr], [0, 'Manifest schema validation passes!\n', '']);
  assert.equal(manifest.version, serverVersion);
  assert.equal(path.basename(bundle), `onsetra-${serverVersion}.mcpb`);
});

test('the bundle holds the icon its manifest names, 512 px square, and the licence', () => {
  assert.deepEqual(manifest.icons, [{ src: 'icon.png', size: '512x512' }]);
  const png = readFileSync(path.join(unpacked.dir, 'icon.png'));
  assert.equal(png.subarray(12, 16).toString('latin1'), 'IHDR');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [512, 512]);
  assert.deepEqual(readFileSync(path.join(unpacked.dir, 'LICENSE')), readFileSync(path.join(sourceDir, 'LICENSE')));
});

test('the host starts the platform\'s server with each allowed folder after --allow', async () => {
  const server = platform === 'win32' ? 'server/onsetra-mcp.exe' : 'server/onsetra-mcp';
  assert.equal(launch.command, `${hostPath(unpacked.dir)}/${server}`);
  assert.deepEqual(launch.args, ['--allow', ...allowed.map((folder) => hostPath(folder.dir))]);
  assert.deepEqual((await launchFor([outside.dir])).args, ['--allow', hostPath(outside.dir)]);
  assert.deepEqual(manifest.compatibility.platforms.sort(), ['linux', 'win32']);
  assert.equal(manifest.server.type, 'binary');
});

test('the server is the release the manifest names, with the tools and prompt the manifest lists', async () => {
  assert.deepEqual(client.getServerVersion(), { name: 'onsetra', version: manifest.version });
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map(({ name, description }) => ({ name, description })), manifest.tools);
  const { prompts } = await client.listPrompts();
  assert.deepEqual(prompts.map(({ name, description }) => ({ name, description })),
    manifest.prompts.map(({ name, description }) => ({ name, description })));
  // A host that fills the manifest's prompt in gets the server's own text.
  const change = 'Add a "Download CSV" button & keep <filters>.';
  for (const listed of manifest.prompts) {
    const got = await client.getPrompt({ name: listed.name, arguments: { change } });
    assert.deepEqual(listed.arguments, ['change']);
    assert.equal(got.messages[0].content.text, listed.text.replaceAll('${arguments.change}', change));
  }
});

test('input_path reads every example in either allowed folder and answers as onsetra-cli does', async () => {
  for (const [index, name] of exampleNames.entries()) {
    const file = path.join(allowed[index % 2].dir, `${name}.xml`);
    copyFileSync(example(name), file);
    const arguments_ = { input_path: hostPath(file) };
    assert.deepEqual(answerOf(await client.callTool({ name: 'prepare_work_package', arguments: arguments_ })),
      expectedPrepare(file, false), name);
    assert.deepEqual(answerOf(await client.callTool({ name: 'check_onsetra_input', arguments: arguments_ })),
      expectedCheck(file), name);
  }
}, patience);

test('a file outside the allowed folders is refused, not read', async () => {
  const file = outside.file('in.xml', readFileSync(example('new-increment')));
  const result = await client.callTool({ name: 'prepare_work_package', arguments: { input_path: hostPath(file) } });
  assert.equal(result.isError, true);
  assert.match(result.structuredContent.message, /outside the folders this server may read/);
});

test('an input object for each classification is written and answered as onsetra-cli answers its document', async () => {
  for (const [classification, input] of inputObjects) {
    const result = await client.callTool({ name: 'check_onsetra_input', arguments: { input, include_input_xml: true } });
    assert.equal(assertAnsweredAsWritten('check_onsetra_input', result, false).classification, classification);
  }
});
