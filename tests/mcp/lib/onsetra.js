// What every client test of onsetra-mcp shares: where the programs and the
// examples are, onsetra-cli as the reference for each answer, and a scratch
// folder for the files a test makes.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const mcpPath = process.env.ONSETRA_MCP ?? path.join(sourceDir, 'build/onsetra-mcp');
export const cliPath = process.env.ONSETRA_CLI ?? path.join(sourceDir, 'build/onsetra-cli');
export const examplesDir = path.join(sourceDir, 'examples');
export const example = (name) => path.join(examplesDir, `${name}.xml`);
export const exampleNames = readdirSync(examplesDir).filter((f) => f.endsWith('.xml'))
  .map((f) => f.replace(/\.xml$/, '')).sort();
export const exampleText = (name) => readFileSync(example(name), 'utf8');

// What the refusal of a call without the document, or with it twice, names.
export const missingDocument = /^(?=.*missing)(?=.*input_xml)(?=.*input_path)/;
export const doubledDocument = /^(?=.*only one)(?=.*input_xml)(?=.*input_path)/;

// A resource's media type: the JSON Schema's, or XML for the rest.
export const mimeTypeOf = (name) => (name.endsWith('.json') ? 'application/schema+json' : 'application/xml');

// The server's default for --max-input, in MiB.
export const defaultInputLimitMiB = 16;

// The version the build gives every program: from ctest, or else as
// onsetra-cli itself reports it ("onsetra-cli 1.2.3").
export const serverVersion = process.env.ONSETRA_VERSION ??
  spawnSync(cliPath, ['--version'], { encoding: 'utf8' }).stdout.trim().split(' ').pop();

export function cli(...args) {
  const run = spawnSync(cliPath, args, { encoding: 'utf8' });
  return { status: run.status, out: run.stdout, err: run.stderr };
}

// The text of prepare_work_package when the target needs no work.
export const noWorkText = 'Onsetra determined that Work/Codex execution is not required.\n\n' +
  'The target capability is already established as working.';

// The next step each answer names, in one sentence: clients show the model
// the structured result alone.
export const nextStep = {
  ready: 'Follow package_xml exactly: work only within its allowed scope on its one unit of work, stop ' +
    'at any of its stop conditions, and fill in its report skeleton when done.',
  noWork: 'Start no work: tell the person the target already works, and call again with ' +
    'continue_if_established true only if they want the change anyway.',
  refused: 'Correct the input as the message says and call again.',
  valid: 'Call prepare_work_package with the same input.',
};

// What prepare_work_package must answer for a file, worked out by onsetra-cli:
// the same package, the same refusal, or no work where the tool exits 3. A
// refusal is taken to come before the target is classified, as for every
// refused example; one made after it would also carry the classification.
export function expectedPrepare(file, continueAnyway) {
  const run = cli(...(continueAnyway ? ['--continue'] : []), file);
  if (run.status === 1) {
    const message = run.err.trimEnd();
    return { isError: true, structuredContent: { outcome: 'refused', message, next_step: nextStep.refused }, text: message };
  }
  const { classification } = expectedCheck(file).structuredContent;
  if (run.status === 3) {
    return {
      isError: false,
      structuredContent: { outcome: 'no_work_required', classification, explanation: noWorkText, next_step: nextStep.noWork },
      text: noWorkText,
    };
  }
  return {
    isError: false,
    structuredContent: { outcome: 'package_ready', classification, package_xml: run.out, next_step: nextStep.ready },
    text: run.out,
  };
}

// What check_onsetra_input must answer for a file: onsetra-cli --check's
// classification or refusal; an invalid document is not a tool error.
export function expectedCheck(file) {
  const run = cli('--check', file);
  const structuredContent = run.status === 0
    ? { valid: true, classification: run.out.trimEnd(), next_step: nextStep.valid }
    : { valid: false, message: run.err.trimEnd(), next_step: nextStep.refused };
  return { isError: false, structuredContent, text: run.out.trimEnd() || run.err.trimEnd() };
}

// The parts of a tool result that the expectations above describe.
export const answerOf = (result) => ({
  isError: result.isError,
  structuredContent: result.structuredContent,
  text: result.content.length === 1 && result.content[0].type === 'text' ? result.content[0].text : result.content,
});

export function makeScratch() {
  const dir = mkdtempSync(path.join(tmpdir(), 'onsetra-mcp-test-'));
  return {
    dir,
    file(name, content) {
      const file = path.join(dir, name);
      writeFileSync(file, content);
      return file;
    },
    remove() { rmSync(dir, { recursive: true, force: true }); },
  };
}
