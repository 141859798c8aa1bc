// The WebView2 shell's bridge script (src/shell/win32_webview2/command_bridge.js)
// in Debian's Chromium, against a stand-in for the web view's message channel
// window.chrome.webview: what it posts for each call, and how answers with
// call ids resolve and reject the page's promises, in any order.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, startServer, uiDir } from "./lib/harness.js";

const bridgeScript = await readFile(
  join(uiDir, "..", "src", "shell", "win32_webview2", "command_bridge.js"),
  "utf8",
);

// Runs before the bridge script: a channel that records what the page posts
// and delivers the test's answers to its listeners as message events, later,
// as the web view does.
function installChannel() {
  const posted = [];
  const listeners = [];
  window.__channel = {
    posted,
    answer(data) {
      setTimeout(() => {
        for (const listener of listeners) listener({ data });
      }, 0);
    },
  };
  window.chrome = window.chrome ?? {};
  window.chrome.webview = {
    postMessage(message) {
      posted.push(structuredClone(message));
    },
    addEventListener(type, listener) {
      if (type === "message") listeners.push(listener);
    },
  };
}

let browser;
let server;

before(async () => {
  browser = await launchBrowser();
  server = await startServer();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function bridgedPage() {
  const page = await browser.newPage();
  await page.addInitScript(installChannel);
  await page.addInitScript(bridgeScript);
  await page.goto(server.url);
  return page;
}

// Starts calls in the page and keeps their promises' outcomes in
// window.__outcomes, in call order, once each settles.
async function startCalls(page, calls) {
  await page.evaluate((list) => {
    window.__outcomes = list.map(() => null);
    list.forEach(([command, args], index) => {
      window.onsetraBridge.invoke(command, args).then(
        (value) => {
          window.__outcomes[index] = { resolved: value };
        },
        (error) => {
          window.__outcomes[index] = { rejected: error, isText: typeof error === "string" };
        },
      );
    });
  }, calls);
}

async function settle(page, count) {
  await page.waitForFunction((n) => window.__outcomes.filter((o) => o !== null).length === n, count);
  return page.evaluate(() => window.__outcomes);
}

test("a call posts its id, command and argument text, and resolves with its answer", async () => {
  const page = await bridgedPage();
  await startCalls(page, [["run_onsetra_file", undefined]]);
  const posted = await page.evaluate(() => window.__channel.posted);
  assert.deepEqual(posted, [{ id: 1, command: "run_onsetra_file", arguments: "{}" }]);
  await page.evaluate(() => window.__channel.answer({ id: 1, ok: true, value: "CANCELLED" }));
  assert.deepEqual(await settle(page, 1), [{ resolved: "CANCELLED" }]);
  await page.close();
});

test("an error answer rejects with the error text itself, not an Error", async () => {
  const page = await bridgedPage();
  await startCalls(page, [["save_onsetra_package", { xml: "<a>é</a>\n" }]]);
  const posted = await page.evaluate(() => window.__channel.posted);
  assert.deepEqual(posted, [
    { id: 1, command: "save_onsetra_package", arguments: '{"xml":"<a>é</a>\\n"}' },
  ]);
  const error = "Unable to save Onsetra package: Access is denied. (os error 5)";
  await page.evaluate((text) => window.__channel.answer({ id: 1, ok: false, error: text }), error);
  assert.deepEqual(await settle(page, 1), [{ rejected: error, isText: true }]);
  await page.close();
});

test("interleaved calls settle by id, whatever order the answers come in", async () => {
  const page = await bridgedPage();
  await startCalls(page, [
    ["run_onsetra_file", {}],
    ["save_onsetra_package", { xml: "" }],
    ["no_such_command", {}],
  ]);
  const ids = await page.evaluate(() => window.__channel.posted.map((message) => message.id));
  assert.deepEqual(ids, [1, 2, 3]);
  await page.evaluate(() => {
    const { answer } = window.__channel;
    answer({ id: 3, ok: false, error: "Unknown command 'no_such_command'." });
    answer({ id: 99, ok: true, value: "for no call" });
    answer("not an answer");
    answer(null);
    answer({ id: 1, ok: true, value: "<?xml version=\"1.0\"?>" });
    answer({ id: 3, ok: true, value: "a second answer to a settled call" });
    answer({ id: 2, ok: true, value: "PACKAGE_SAVED" });
  });
  assert.deepEqual(await settle(page, 3), [
    { resolved: '<?xml version="1.0"?>' },
    { resolved: "PACKAGE_SAVED" },
    { rejected: "Unknown command 'no_such_command'.", isText: true },
  ]);
  await page.close();
});

test("the bridge cannot be replaced or redirected by a page script", async () => {
  const page = await bridgedPage();
  const outcome = await page.evaluate(() => {
    const original = window.onsetraBridge;
    try {
      window.onsetraBridge = { invoke: () => "hijacked" };
    } catch {
      // strict-mode assignment to a read-only property
    }
    const replacedChannel = [];
    window.chrome.webview = { postMessage: (m) => replacedChannel.push(m) };
    window.onsetraBridge.invoke("run_onsetra_file");
    return {
      same: window.onsetraBridge === original,
      frozen: Object.isFrozen(window.onsetraBridge),
      replacedChannel: replacedChannel.length,
      posted: window.__channel.posted.length,
    };
  });
  assert.deepEqual(outcome, { same: true, frozen: true, replacedChannel: 0, posted: 1 });
  await page.close();
});
