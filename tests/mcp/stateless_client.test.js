// onsetra-mcp as the official MCP TypeScript SDK's v2 client sees it in the
// stateless revision 2026-07-28: pinned to that revision, and left to choose
// ('auto'), which must choose it too. The client itself holds every result to
// the revision's schemas (resultType, ttlMs and cacheScope where required);
// the answers are compared with onsetra-cli's on every example, by path and
// by text.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/client';
import { StdioClientTransport } from '@modelcontextprotocol/client/stdio';
import {
  answerOf, example, exampleNames, exampleText, expectedCheck, expectedPrepare, mcpPath, mimeTypeOf, sourceDir, serverVersion,
} from './lib/onsetra.js';
import { assertAnsweredAsWritten, inputObjects } from './lib/input_objects.js';

const modernVersion = '2026-07-28';
const negotiations = [
  ['pinned to 2026-07-28', { pin: modernVersion }],
  ['auto', 'auto'],
];

for (const [label, mode] of negotiations) {
  describe(`SDK v2 client, version negotiation ${label}`, () => {
    let client;
    let stderrText = '';

    before(async () => {
      const transport = new StdioClientTransport({ command: mcpPath, args: ['--allow', sourceDir], stderr: 'pipe' });
      transport.stderr.on('data', (chunk) => { stderrText += chunk; });
      client = new Client({ name: 'onsetra-e2e-v2', version: 'test' }, { versionNegotiation: { mode } });
      await client.connect(transport);
    });

    after(async () => {
      await client.close();
      assert.equal(stderrText, '', 'the server wrote nothing on stderr');
    });

    test('the connection speaks 2026-07-28 and the server names itself', () => {
      assert.equal(client.getProtocolEra(), 'modern');
      assert.equal(client.getNegotiatedProtocolVersion(), modernVersion);
      assert.deepEqual(client.getServerVersion(), { name: 'onsetra', version: serverVersion });
      const discovered = client.getDiscoverResult();
      assert.ok(discovered.supportedVersions.includes(modernVersion));
      assert.ok(client.getServerCapabilities().tools);
      assert.ok(client.getServerCapabilities().resources);
      assert.match(client.getInstructions(), /prepare_work_package/);
    });

    test('tools/list gives every tool with its output schema', async () => {
      const { tools } = await client.listTools();
      assert.deepEqual(tools.map((t) => t.name).sort(), ['check_onsetra_input', 'prepare_work_package', 'review_completion_report']);
      for (const tool of tools) {
        assert.equal(tool.outputSchema.type, 'object', tool.name);
        assert.equal(tool.annotations.readOnlyHint, true, tool.name);
      }
    });

    test('resources list and read every example and schema byte for byte', async () => {
      const { resources } = await client.listResources();
      const schemas = readdirSync(path.join(sourceDir, 'schemas')).filter((f) => f.endsWith('.xsd') || f.endsWith('.json'));
      const cases = [
        ...exampleNames.map((name) => [`onsetra://examples/${name}.xml`, example(name)]),
        ...schemas.map((name) => [`onsetra://schemas/${name}`, path.join(sourceDir, 'schemas', name)]),
      ];
      assert.deepEqual(resources.map((r) => r.uri).sort(), cases.map(([uri]) => uri).sort());
      for (const [uri, file] of cases) {
        const { contents } = await client.readResource({ uri });
        assert.deepEqual(contents, [{ uri, mimeType: mimeTypeOf(file), text: readFileSync(file, 'utf8') }], uri);
      }
      const { resourceTemplates } = await client.listResourceTemplates();
      assert.deepEqual(resourceTemplates, []);
    });

    test('both tools answer every example as onsetra-cli does, by path and by text', async () => {
      for (const name of exampleNames) {
        const file = example(name);
        for (const [source, input] of [['path', { input_path: file }], ['text', { input_xml: exampleText(name) }]]) {
          const cases = [
            ['prepare_work_package', {}, expectedPrepare(file, false)],
            ['prepare_work_package', { continue_if_established: true }, expectedPrepare(file, true)],
            ['check_onsetra_input', {}, expectedCheck(file)],
          ];
          for (const [tool, extra, expected] of cases) {
            const result = await client.callTool({ name: tool, arguments: { ...input, ...extra } });
            assert.deepEqual(answerOf(result), expected, `${tool} ${name} by ${source} ${JSON.stringify(extra)}`);
          }
        }
      }
    });

    test('an input object is answered as onsetra-cli answers the document written from it', async () => {
      for (const [classification, input] of inputObjects) {
        for (const [tool, extra] of [['prepare_work_package', { continue_if_established: true }],
          ['prepare_work_package', {}], ['check_onsetra_input', {}]]) {
          const result = await client.callTool({ name: tool, arguments: { input, include_input_xml: true, ...extra } });
          const answer = assertAnsweredAsWritten(tool, result, extra.continue_if_established === true);
          if (tool === 'check_onsetra_input' || extra.continue_if_established) {
            assert.equal(answer.classification, classification, `${tool} ${classification}`);
          }
        }
      }
    });

    test('the prepare_change prompt is listed and got with its arguments', async () => {
      assert.ok(client.getServerCapabilities().prompts);
      const { prompts } = await client.listPrompts();
      assert.deepEqual(prompts.map((p) => p.name), ['prepare_change']);
      const { messages } = await client.getPrompt({
        name: 'prepare_change', arguments: { change: 'Add a CSV export', executor: 'WORK' },
      });
      assert.equal(messages.length, 1);
      assert.match(messages[0].content.text, /Add a CSV export[\s\S]*prepare_work_package with the input object: executor WORK,/);
      const empty = await client.getPrompt({ name: 'prepare_change', arguments: {} });
      assert.match(empty.messages[0].content.text, /No change was given: ask the person which change they want/);
    });

    test('an argument mistake is the tool\'s refusal, an unknown tool or resource a protocol error', async () => {
      const relative = await client.callTool({ name: 'check_onsetra_input', arguments: { input_path: 'in.xml' } });
      assert.equal(relative.isError, true);
      assert.match(relative.structuredContent.message, /input_path must be an absolute path/);
      const cases = [
        [() => client.callTool({ name: 'make_coffee', arguments: {} }), /make_coffee/],
        [() => client.readResource({ uri: 'onsetra://examples/none.xml' }), /none\.xml/],
      ];
      for (const [request, message] of cases) {
        await assert.rejects(request(), (error) => error.code === -32602 && message.test(error.message), `${message}`);
      }
    });
  });
}
