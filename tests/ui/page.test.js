// Behaviour of the page in Debian's Chromium, with a stub bridge
// that records each command call and answers as the test tells it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { pageState, statusLog, usePages, waitForStatus } from "./lib/harness.js";

const english = {
  subtitle: "Prepare the work before spending Work/Codex execution.",
  openInput: "Open Onsetra Input",
  opening: "Opening Onsetra input...",
  cancelled: "Open cancelled.",
  noWork: "Work/Codex execution is not required for this input.",
  analyzing: "Analyzing input and current state...",
  reducing: "Reducing scope and determining work strategy...",
  ready: "Onsetra package ready.",
  saved: "Onsetra package saved successfully.",
  saveCancelled: "Package ready. Save cancelled.",
  failed: "Onsetra failed:",
};

const spanish = {
  subtitle: "Prepara el trabajo antes de gastar ejecución de Work/Codex.",
  openInput: "Abrir entrada Onsetra",
  opening: "Abriendo entrada Onsetra...",
  cancelled: "Apertura cancelada.",
  noWork: "La ejecución de Work/Codex no es necesaria para esta entrada.",
  analyzing: "Analizando la entrada y el estado actual...",
  reducing: "Reduciendo el alcance y determinando la estrategia de trabajo...",
  ready: "Paquete Onsetra listo.",
  saved: "Paquete Onsetra guardado correctamente.",
  saveCancelled: "Paquete listo. Guardado cancelado.",
  failed: "Onsetra falló:",
};

// A package text as the serializer writes it: XML declaration first, line
// feeds between lines, none at the end, non-ASCII letters and escapes.
const packageText = [
  '<?xml version="1.0" encoding="UTF-8"?>',
  '<onsetra_package version="1.0">',
  "  <objective>Añadir exportación &amp; revisión</objective>",
  "  <unit_of_work>Connect &lt;export&gt; to the menu.</unit_of_work>",
  "</onsetra_package>",
].join("\n");

const idle = [false, false, false];
const running = [true, true, true];

const { withPage, serverUrl } = usePages();

// What an idle page shows in a language, with an empty status line.
function idlePage(lang, texts) {
  return {
    lang,
    title: "Onsetra",
    heading: "Onsetra",
    subtitle: texts.subtitle,
    run: texts.openInput,
    status: "",
    enActive: lang === "en",
    esActive: lang === "es",
    disabled: idle,
  };
}

async function clickLanguage(page, id) {
  await page.click(`#${id}`);
}

describe("start-up", () => {
  test("the initial page is English with an empty status and all buttons enabled", () =>
    withPage({}, async ({ page, bridge, consoleErrors }) => {
      assert.deepEqual(await pageState(page), idlePage("en", english));
      assert.equal(await bridge.count(), 0, "no command is called before a click");
      assert.deepEqual(consoleErrors, []);
    }));

  test("the document has the structure, ids and attributes it is built with", () =>
    withPage({}, async ({ page }) => {
      const structure = await page.evaluate(() => {
        const el = (selector) => document.querySelector(selector);
        const describe = (node) => node && { tag: node.tagName.toLowerCase(), id: node.id, cls: node.className };
        return {
          charset: document.characterSet,
          viewport: el('meta[name="viewport"]')?.getAttribute("content"),
          stylesheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute("href")),
          scripts: [...document.scripts].map((s) => ({ src: s.getAttribute("src"), type: s.type, defer: s.defer })),
          chain: [
            describe(el("body > main.container")),
            describe(el("main.container > section.onsetra-panel")),
            describe(el("section.onsetra-panel > div.language-selector")),
            describe(el("div.language-selector > button#lang-en")),
            describe(el("div.language-selector > button#lang-es")),
            describe(el("section.onsetra-panel > header > h1")),
            describe(el("section.onsetra-panel > header > p#subtitle")),
            describe(el("section.onsetra-panel > div#onsetra-action")),
            describe(el("div#onsetra-action > button#run-onsetra")),
            describe(el("div#onsetra-action > p#status")),
          ],
          buttonTypes: [...document.querySelectorAll("button")].map((b) => b.getAttribute("type")),
          languageTexts: [el("#lang-en").textContent, el("#lang-es").textContent],
          ariaLive: el("#status").getAttribute("aria-live"),
          actionVisible: el("#onsetra-action").checkVisibility(),
        };
      });
      assert.deepEqual(structure, {
        charset: "UTF-8",
        viewport: "width=device-width, initial-scale=1.0",
        stylesheets: ["styles.css"],
        scripts: [{ src: "/main.js", type: "module", defer: true }],
        chain: [
          { tag: "main", id: "", cls: "container" },
          { tag: "section", id: "", cls: "onsetra-panel" },
          { tag: "div", id: "", cls: "language-selector" },
          { tag: "button", id: "lang-en", cls: "active" },
          { tag: "button", id: "lang-es", cls: "" },
          { tag: "h1", id: "", cls: "" },
          { tag: "p", id: "subtitle", cls: "subtitle" },
          { tag: "div", id: "onsetra-action", cls: "action" },
          { tag: "button", id: "run-onsetra", cls: "" },
          { tag: "p", id: "status", cls: "" },
        ],
        buttonTypes: ["button", "button", "button"],
        languageTexts: ["EN", "ES"],
        ariaLive: "polite",
        actionVisible: true,
      });
    }));

  test("the page loads only its three files", () =>
    withPage({}, async ({ page, requests }) => {
      const origin = new URL(serverUrl()).origin;
      const loaded = requests.map((url) => (url.startsWith(origin) ? url.slice(origin.length) : url));
      assert.deepEqual(loaded.filter((path) => path !== "/favicon.ico").sort(), [
        "/index.html",
        "/main.js",
        "/styles.css",
      ]);
    }));

  test("the served files contain three full stops and no ellipsis character", async () => {
    for (const file of ["/index.html", "/main.js", "/styles.css"]) {
      const text = await (await fetch(new URL(file, serverUrl()))).text();
      assert.ok(!text.includes("\u2026"), `${file} holds an ellipsis character`);
    }
  });
});

describe("language", () => {
  test("ES switches every translated text, the lang attribute and the active class; EN switches back", () =>
    withPage({}, async ({ page }) => {
      await clickLanguage(page, "lang-es");
      assert.deepEqual(await pageState(page), idlePage("es", spanish));
      await clickLanguage(page, "lang-en");
      assert.deepEqual(await pageState(page), idlePage("en", english));
    }));

  test("a language click clears the status line, also the language already shown", () =>
    withPage({}, async ({ page, bridge }) => {
      for (const [id, cancelled] of [
        ["lang-es", english.cancelled],
        ["lang-es", spanish.cancelled],
        ["lang-en", spanish.cancelled],
      ]) {
        const index = await bridge.count();
        await page.click("#run-onsetra");
        await bridge.waitForCall(index);
        await bridge.resolve(index, "CANCELLED");
        await waitForStatus(page, cancelled);
        await clickLanguage(page, id);
        assert.equal((await pageState(page)).status, "", `after a click on ${id}`);
      }
    }));
});

describe("run", () => {
  for (const [language, table] of [
    ["en", english],
    ["es", spanish],
  ]) {
    test(`${language}: cancelling the open dialog shows the cancelled text with no pause and no save`, () =>
      withPage({ clock: true }, async ({ page, bridge }) => {
        if (language === "es") await clickLanguage(page, "lang-es");
        await page.click("#run-onsetra");
        const call = await bridge.waitForCall(0);
        assert.deepEqual({ command: call.command, args: call.args }, { command: "run_onsetra_file", args: null });
        assert.equal((await pageState(page)).status, table.opening);
        assert.deepEqual((await pageState(page)).disabled, running);
        await bridge.resolve(0, "CANCELLED");
        await waitForStatus(page, table.cancelled);
        assert.deepEqual((await pageState(page)).disabled, idle);
        await page.clock.runFor(10_000);
        assert.equal(await bridge.count(), 1, "no save call");
        assert.deepEqual(
          (await statusLog(page)).map((entry) => entry.text),
          [table.opening, table.cancelled],
        );
      }));

    test(`${language}: no work required shows the no-work text and no save`, () =>
      withPage({ clock: true }, async ({ page, bridge }) => {
        if (language === "es") await clickLanguage(page, "lang-es");
        await page.click("#run-onsetra");
        await bridge.waitForCall(0);
        await bridge.resolve(0, "NO_WORK_REQUIRED");
        await waitForStatus(page, table.noWork);
        assert.deepEqual((await pageState(page)).disabled, idle);
        await page.clock.runFor(10_000);
        assert.equal(await bridge.count(), 1, "no save call");
        assert.equal((await pageState(page)).status, table.noWork);
      }));
  }

  test("a successful run paces 1500, 1500 and 1200 ms, then saves exactly the package text", () =>
    withPage({ clock: true }, async ({ page, bridge, consoleErrors }) => {
      await page.click("#run-onsetra");
      await bridge.waitForCall(0);
      await bridge.resolve(0, packageText);
      await waitForStatus(page, english.analyzing);

      // Step through the pauses one millisecond short of each boundary.
      const steps = [
        [1499, english.analyzing],
        [1, english.reducing],
        [1499, english.reducing],
        [1, english.ready],
        [1199, english.ready],
      ];
      for (const [ms, expected] of steps) {
        await page.clock.runFor(ms);
        assert.equal((await pageState(page)).status, expected);
        assert.equal(await bridge.count(), 1, "the save dialog opens only after the third pause");
        assert.deepEqual((await pageState(page)).disabled, running);
      }
      await page.clock.runFor(1);
      const save = await bridge.waitForCall(1);
      assert.equal(save.command, "save_onsetra_package");
      assert.deepEqual(Object.keys(save.args), ["xml"]);
      assert.equal(save.args.xml, packageText);
      assert.equal((await pageState(page)).status, english.ready, "ready stays while the save dialog is open");
      assert.deepEqual((await pageState(page)).disabled, running);

      await bridge.resolve(1, "PACKAGE_SAVED");
      await waitForStatus(page, english.saved);
      assert.deepEqual((await pageState(page)).disabled, idle);

      const log = await statusLog(page);
      const runAt = (await bridge.calls())[0].at;
      assert.deepEqual(
        log.map(({ text, at }) => ({ text, after: at - runAt })),
        [
          { text: english.opening, after: 0 },
          { text: english.analyzing, after: 0 },
          { text: english.reducing, after: 1500 },
          { text: english.ready, after: 3000 },
          { text: english.saved, after: 4200 },
        ],
      );
      assert.equal(save.at - runAt, 4200);
      assert.deepEqual(consoleErrors, []);
    }));

  test("es: a successful run shows the Spanish pacing and saved texts", () =>
    withPage({ clock: true }, async ({ page, bridge }) => {
      await clickLanguage(page, "lang-es");
      await page.click("#run-onsetra");
      await bridge.waitForCall(0);
      await bridge.resolve(0, packageText);
      await waitForStatus(page, spanish.analyzing);
      await page.clock.runFor(4200);
      await bridge.waitForCall(1);
      await bridge.resolve(1, "PACKAGE_SAVED");
      await waitForStatus(page, spanish.saved);
      assert.deepEqual(
        (await statusLog(page)).map((entry) => entry.text),
        [spanish.opening, spanish.analyzing, spanish.reducing, spanish.ready, spanish.saved],
      );
    }));

  test("cancelling the save dialog shows the save-cancelled text; a second click starts again", () =>
    withPage({ clock: true }, async ({ page, bridge }) => {
      await page.click("#run-onsetra");
      await bridge.waitForCall(0);
      await bridge.resolve(0, packageText);
      await waitForStatus(page, english.analyzing);
      await page.clock.runFor(4200);
      await bridge.waitForCall(1);
      await bridge.resolve(1, "SAVE_CANCELLED");
      await waitForStatus(page, english.saveCancelled);
      assert.deepEqual((await pageState(page)).disabled, idle);

      await page.click("#run-onsetra");
      const again = await bridge.waitForCall(2);
      assert.equal(again.command, "run_onsetra_file");
      assert.equal((await pageState(page)).status, english.opening);
    }));

  test("an unexpected save answer leaves the ready text in place", () =>
    withPage({ clock: true }, async ({ page, bridge }) => {
      await page.click("#run-onsetra");
      await bridge.waitForCall(0);
      await bridge.resolve(0, packageText);
      await waitForStatus(page, english.analyzing);
      await page.clock.runFor(4200);
      await bridge.waitForCall(1);
      await bridge.resolve(1, "SOMETHING_ELSE");
      await page.waitForFunction(() => !document.getElementById("run-onsetra").disabled);
      assert.equal((await pageState(page)).status, english.ready);
    }));

  test("clicks on EN, ES and the run button do nothing while a run is in progress", () =>
    withPage({ clock: true }, async ({ page, bridge }) => {
      const clickEverything = async () => {
        for (const id of ["run-onsetra", "lang-es", "lang-en", "run-onsetra"]) {
          // force: a real mouse click on the disabled button, past playwright's
          // own wait for it to become enabled.
          await page.click(`#${id}`, { force: true });
        }
      };
      await page.click("#run-onsetra");
      await bridge.waitForCall(0);
      await clickEverything();
      let state = await pageState(page);
      assert.deepEqual([state.lang, state.status, state.esActive], ["en", english.opening, false]);
      assert.equal(await bridge.count(), 1);

      await bridge.resolve(0, packageText);
      await waitForStatus(page, english.analyzing);
      await page.clock.runFor(1600);
      await clickEverything();
      state = await pageState(page);
      assert.deepEqual([state.lang, state.status, state.esActive], ["en", english.reducing, false]);
      assert.equal(await bridge.count(), 1);

      await page.clock.runFor(2600);
      await bridge.waitForCall(1);
      await clickEverything();
      assert.equal(await bridge.count(), 2);
      await bridge.resolve(1, "PACKAGE_SAVED");
      await waitForStatus(page, english.saved);
      assert.equal(await bridge.count(), 2, "no further run started from the clicks");
    }));
});

describe("failure", () => {
  test("a rejected run shows the failed text with the error, logs it and enables the buttons", () =>
    withPage({ clock: true }, async ({ page, bridge, consoleErrors }) => {
      const error = "Unable to read Onsetra input: stream did not contain valid UTF-8";
      await page.click("#run-onsetra");
      await bridge.waitForCall(0);
      await bridge.reject(0, error);
      await waitForStatus(page, `${english.failed} ${error}`);
      assert.deepEqual((await pageState(page)).disabled, idle);
      await page.clock.runFor(10_000);
      assert.equal(await bridge.count(), 1, "no save call after a failed run");
      assert.deepEqual(consoleErrors, [
        { text: `Onsetra processing failed: ${error}`, args: ["Onsetra processing failed:", error] },
      ]);
    }));

  test("es: the failed prefix is translated and the native error is not", () =>
    withPage({}, async ({ page, bridge }) => {
      const error = "The selected input is not a local file path.";
      await clickLanguage(page, "lang-es");
      await page.click("#run-onsetra");
      await bridge.waitForCall(0);
      await bridge.reject(0, error);
      await waitForStatus(page, `Onsetra falló: ${error}`);
    }));

  test("a rejected save replaces the ready text, logs the error and enables the buttons", () =>
    withPage({ clock: true }, async ({ page, bridge, consoleErrors }) => {
      const error = "Unable to save Onsetra package: Permission denied (os error 13)";
      await page.click("#run-onsetra");
      await bridge.waitForCall(0);
      await bridge.resolve(0, packageText);
      await waitForStatus(page, english.analyzing);
      await page.clock.runFor(4200);
      await bridge.waitForCall(1);
      assert.deepEqual((await pageState(page)).disabled, running);
      await bridge.reject(1, error);
      await waitForStatus(page, `${english.failed} ${error}`);
      assert.deepEqual((await pageState(page)).disabled, idle);
      assert.deepEqual(consoleErrors, [
        { text: `Onsetra processing failed: ${error}`, args: ["Onsetra processing failed:", error] },
      ]);
    }));

  test("the bridge is read once, at load: replacing it later changes nothing", () =>
    withPage({}, async ({ page, bridge }) => {
      await page.evaluate(() => {
        window.onsetraBridge = { invoke: () => Promise.resolve("NO_WORK_REQUIRED") };
      });
      await page.click("#run-onsetra");
      assert.equal((await bridge.waitForCall(0)).command, "run_onsetra_file");
      await bridge.resolve(0, "CANCELLED");
      await waitForStatus(page, english.cancelled);
    }));

  test("without the bridge the page loads, and a run fails with a clear error", () =>
    withPage({ bridge: false }, async ({ page, consoleErrors }) => {
      assert.equal((await pageState(page)).run, english.openInput, "the page started");
      await page.click("#run-onsetra");
      await page.waitForFunction(() => !document.getElementById("run-onsetra").disabled);
      const { status } = await pageState(page);
      assert.match(status, /^Onsetra failed: .*onsetraBridge/);
      assert.equal(consoleErrors.length, 1);
      assert.match(consoleErrors[0].text, /^Onsetra processing failed: .*onsetraBridge/);
    }));
});
