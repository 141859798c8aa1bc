// Claude Code and Codex as a person runs them, each in a throw-away home with
// a dummy key, talking to the model stand-in and starting onsetra-mcp as its
// MCP server. The tests themselves run inside a network namespace that holds
// only a loopback device (run-tests.sh), so nothing here can reach a vendor.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const agentsDir = path.resolve(here, '..');
export const sourceDir = path.resolve(agentsDir, '../..');
export const mcpPath = process.env.ONSETRA_MCP ?? path.join(sourceDir, 'build/onsetra-mcp');
// The version the build gave the server, as it prints it.
const serverVersion = spawnSync(mcpPath, ['--version'], { encoding: 'utf8' }).stdout.trim().split(' ').pop();
export const examplesDir = path.join(sourceDir, 'examples');
export const skillSource = path.join(sourceDir, 'skills/onsetra/SKILL.md');

const modules = path.join(agentsDir, 'node_modules');
// The native programs themselves: Claude Code's wrapper copies its program in
// place only when npm runs its install script, which newer npm versions ask
// to be allowed first.
export const claudePath = path.join(modules, '@anthropic-ai/claude-code-linux-x64/claude');
export const codexPath = path.join(modules, '.bin/codex');
export const skillsRefPath = path.join(modules, '.bin/skills-ref');

const dummyKey = 'sk-dummy-key-for-the-local-stand-in';

// Throw-away homes, removed when the test file's process ends.
const homes = [];
process.on('exit', () => {
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

export function makeHome() {
  const home = mkdtempSync(path.join(tmpdir(), 'onsetra-agent-home-'));
  homes.push(home);
  const project = path.join(home, 'project');
  mkdirSync(project);
  return { home, project };
}

function run(program, args, { cwd, env, input = '', timeoutMs = 120000 }) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { cwd, env, stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, out, err });
    });
    child.stdin.end(input);
  });
}

const baseEnv = (home) => ({
  PATH: process.env.PATH,
  HOME: home,
  LANG: 'C.UTF-8',
  TERM: 'dumb',
  TMPDIR: home,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_DATA_HOME: path.join(home, '.local/share'),
});

export const claudeEnv = (home, standin) => ({
  ...baseEnv(home),
  ANTHROPIC_BASE_URL: standin?.url ?? 'http://127.0.0.1:9',
  ANTHROPIC_API_KEY: dummyKey,
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
  DISABLE_AUTOUPDATER: '1',
  DISABLE_TELEMETRY: '1',
  DISABLE_ERROR_REPORTING: '1',
  MCP_TIMEOUT: '30000',
});

// Any other claude command (plugin, mcp list) in `project`.
export const claude = (home, project, args) => run(claudePath, args, { cwd: project, env: claudeEnv(home) });

// Marks `project` trusted, as answering Claude Code's first question there
// does: only then does it start a project's servers outside print mode.
export function trustProject(home, project) {
  writeFileSync(path.join(home, '.claude.json'),
    JSON.stringify({ projects: { [project]: { hasTrustDialogAccepted: true } } }));
}

// `claude -p PROMPT` in `project`, with onsetra-mcp registered for it as
// `claude mcp add` would (a project .mcp.json is not trusted in print mode,
// so the same configuration goes as --mcp-config).
// Without a `command`, only the servers Claude Code itself has registered
// (a plugin's) are started.
export function runClaude({ home, project, standin, prompt, command = mcpPath, extraArgs = [], mcpArgs = [] }) {
  const registration = [];
  if (command) {
    const configPath = path.join(home, 'mcp.json');
    writeFileSync(configPath, JSON.stringify({ mcpServers: { onsetra: { type: 'stdio', command, args: mcpArgs } } }));
    registration.push('--mcp-config', configPath, '--strict-mcp-config', '--allowedTools', 'mcp__onsetra');
  }
  return run(claudePath, ['-p', prompt, '--output-format', 'json', ...registration, ...extraArgs],
    { cwd: project, env: claudeEnv(home, standin) });
}

// `codex exec PROMPT` in `project`, with its model provider pointed at the
// stand-in and onsetra-mcp registered in the throw-away CODEX_HOME's
// config.toml (or by `-c` arguments in `extraArgs`).
export function runCodex({ home, project, standin, prompt, config = '', extraArgs = [] }) {
  const codexHome = path.join(home, '.codex');
  mkdirSync(codexHome, { recursive: true });
  writeFileSync(path.join(codexHome, 'config.toml'), [
    'model = "stand-in"',
    'model_provider = "standin"',
    'approval_policy = "never"',
    'sandbox_mode = "read-only"',
    '[model_providers.standin]',
    'name = "Stand-in"',
    `base_url = "${standin.url}/v1"`,
    'wire_api = "responses"',
    'env_key = "STANDIN_API_KEY"',
    'request_max_retries = 0',
    'stream_max_retries = 0',
    config,
  ].join('\n'));
  const env = { ...baseEnv(home), CODEX_HOME: codexHome, STANDIN_API_KEY: dummyKey };
  return run(codexPath, ['exec', '--skip-git-repo-check', '--json', ...extraArgs, prompt],
    { cwd: project, env });
}

// onsetra-mcp behind a script that notes each start, so a test can tell the
// client went on with the same server after a refusal.
export function countingServer(home) {
  const log = path.join(home, 'server-starts');
  const command = path.join(home, 'onsetra-mcp-counted');
  writeFileSync(command, `#!/bin/sh\necho start >> '${log}'\nexec '${mcpPath}' "$@"\n`, { mode: 0o755 });
  return {
    command,
    starts: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).length : 0),
  };
}

export const tomlString = (text) => JSON.stringify(text);

// The plugin and its marketplace as `make dist` lays them out, around
// `server`, in `folder`.
export function makePlugin(folder, server = mcpPath) {
  return run('bash', [path.join(sourceDir, 'packaging/claude-plugin/make-plugin.sh'), '--folder', folder,
    '--source', sourceDir, '--server', server, '--strip', 'strip', '--version', serverVersion,
    '--description', 'Onsetra for the tests', '--author', 'tests'], { cwd: sourceDir, env: process.env });
}
