// Shared set-up for the page tests: a local HTTP server that serves ui/ the way
// the desktop shell serves its built-in assets, Debian's Chromium driven by
// playwright-core, and a stub of the shell's command bridge.
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import assert from "node:assert/strict";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

export const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "ui");

const assets = {
  "/index.html": "text/html; charset=utf-8",
  "/main.js": "text/javascript; charset=utf-8",
  "/styles.css": "text/css; charset=utf-8",
};

// Serves exactly the three assets the shell builds in, read anew on each
// request, and remembers every path asked for so a test can see what loaded.
export async function startServer() {
  const requested = [];
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    requested.push(path);
    const file = path === "/" ? "/index.html" : path;
    // Chromium asks for a favicon on its own; the page references none.
    if (file === "/favicon.ico") {
      response.writeHead(204).end();
      return;
    }
    if (!(file in assets)) {
      response.writeHead(404).end();
      return;
    }
    const body = await readFile(join(uiDir, file));
    response.writeHead(200, { "content-type": assets[file], "cache-control": "no-store" }).end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/index.html`,
    requested,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

// Runs in the page before any of its scripts. Every invoke is recorded with its
// command, its arguments and the page clock's time, and stays pending until
// the test answers it through window.__bridgeStub.
function installStubBridge() {
  const calls = [];
  window.__bridgeStub = {
    calls,
    resolve(index, value) {
      calls[index].settle.resolve(value);
    },
    reject(index, error) {
      calls[index].settle.reject(error);
    },
  };
  window.onsetraBridge = {
    invoke(command, args) {
      return new Promise((resolve, reject) => {
        calls.push({ command, args, at: Date.now(), settle: { resolve, reject } });
      });
    },
  };
}

// Records every text the status line shows, with the page clock's time, so a
// test can check the order and the length of the pacing texts afterwards.
function recordStatusTexts() {
  window.__statusLog = [];
  document.addEventListener("DOMContentLoaded", () => {
    const status = document.getElementById("status");
    // Read each change off its record: two texts shown within one task must
    // both be seen, not only the last one.
    new MutationObserver((records) => {
      for (const record of records) {
        if (record.type !== "childList") continue;
        const text = [...record.addedNodes].map((node) => node.textContent).join("");
        window.__statusLog.push({ text, at: Date.now() });
      }
    }).observe(status, { childList: true });
  });
}

// Opens the page in a fresh context. Options: bridge (install the stub, on by
// default), clock (install playwright's fake clock before the page loads).
export async function openPage(browser, server, { bridge = true, clock = false, viewport } = {}) {
  const context = await browser.newContext({ viewport: viewport ?? { width: 860, height: 420 } });
  const page = await context.newPage();
  const consoleErrors = [];
  const pageErrors = [];
  page.on("console", async (message) => {
    if (message.type() !== "error") return;
    const entry = { text: message.text(), args: [] };
    consoleErrors.push(entry);
    for (const arg of message.args()) entry.args.push(await arg.jsonValue().catch(() => undefined));
  });
  page.on("pageerror", (error) => pageErrors.push(error));
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  if (clock) {
    // Installed, the fake clock still follows real time; paused, it moves
    // only when the test runs it forward.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  if (bridge) await page.addInitScript(installStubBridge);
  await page.addInitScript(recordStatusTexts);
  await page.goto(server.url);
  return { page, context, consoleErrors, pageErrors, requests, bridge: new BridgeStub(page) };
}

export class BridgeStub {
  constructor(page) {
    this.page = page;
  }

  // The calls so far, without their settle functions.
  calls() {
    return this.page.evaluate(() =>
      window.__bridgeStub.calls.map(({ command, args, at }) => ({ command, args: args ?? null, at })),
    );
  }

  async count() {
    return (await this.calls()).length;
  }

  // Waits until call number `index` (from 0) has been made and returns it.
  async waitForCall(index) {
    await this.page.waitForFunction((i) => window.__bridgeStub.calls.length > i, index);
    return (await this.calls())[index];
  }

  resolve(index, value) {
    return this.page.evaluate(([i, v]) => window.__bridgeStub.resolve(i, v), [index, value]);
  }

  reject(index, error) {
    return this.page.evaluate(([i, e]) => window.__bridgeStub.reject(i, e), [index, error]);
  }
}

// Everything a test reads off the page in one go.
export function pageState(page) {
  return page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    return {
      lang: document.documentElement.getAttribute("lang"),
      title: document.title,
      heading: document.querySelector("h1").textContent,
      subtitle: byId("subtitle").textContent,
      run: byId("run-onsetra").textContent,
      status: byId("status").textContent,
      enActive: byId("lang-en").classList.contains("active"),
      esActive: byId("lang-es").classList.contains("active"),
      disabled: ["run-onsetra", "lang-en", "lang-es"].map((id) => byId(id).disabled),
    };
  });
}

export function statusLog(page) {
  return page.evaluate(() => window.__statusLog);
}

export async function waitForStatus(page, text) {
  await page.waitForFunction((t) => document.getElementById("status").textContent === t, text);
}

// One server and one browser for a whole test file. withPage opens the page,
// runs the body and closes the context; the page must have thrown nothing.
export function usePages() {
  let browser;
  let server;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    serverUrl: () => server.url,
    async withPage(options, body) {
      const session = await openPage(browser, server, options);
      try {
        await body(session);
        assert.deepEqual(session.pageErrors, [], "the page threw");
      } finally {
        await session.context.close();
      }
    },
  };
}
