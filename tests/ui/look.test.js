// The look of the page (its style table): computed styles of each
// element and state, and a screenshot of the initial page compared against the
// committed reference. UPDATE_REFERENCE=1 rewrites the reference instead.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";
import { usePages } from "./lib/harness.js";

const here = dirname(fileURLToPath(import.meta.url));
const referencePath = join(here, "reference", "initial.png");
const outputDir = join(here, "output");

// A pixel differs when one of its channels is off by more than this; the
// screenshot matches when at most this share of its pixels differ. Small
// enough that a changed colour, size or spacing shows, large enough for
// anti-aliasing noise between Chromium builds.
const channelTolerance = 16;
const maxDifferingShare = 0.002;

const pages = usePages();
const withPage = (body) => pages.withPage({}, body);

function computed(page, selector, properties) {
  return page.evaluate(
    ([sel, props]) => {
      const style = getComputedStyle(sel === ":root" ? document.documentElement : document.querySelector(sel));
      return Object.fromEntries(props.map((p) => [p, style.getPropertyValue(p)]));
    },
    [selector, properties],
  );
}

async function assertStyle(page, selector, expected) {
  assert.deepEqual(await computed(page, selector, Object.keys(expected)), expected, selector);
}

// Waits out a transition: the values must be reached, within two seconds.
async function assertStyleSettles(page, selector, expected) {
  try {
    await page.waitForFunction(
      ([sel, exp]) => {
        const style = getComputedStyle(document.querySelector(sel));
        return Object.entries(exp).every(([p, v]) => style.getPropertyValue(p) === v);
      },
      [selector, expected],
      { timeout: 2000 },
    );
  } catch {
    await assertStyle(page, selector, expected);
  }
}

const amber = "rgb(240, 168, 75)";

describe("styles", () => {
  test("every element has the values of the style table", () =>
    withPage(async ({ page }) => {
      const rows = [
        [
          ":root",
          {
            "font-family": 'Inter, "Segoe UI", Arial, sans-serif',
            "font-size": "16px",
            "line-height": "24px",
            "font-weight": "400",
            color: "rgb(232, 237, 245)",
            "background-color": "rgb(11, 16, 32)",
            "font-synthesis-weight": "none",
            "font-synthesis-style": "none",
            "text-rendering": "optimizelegibility",
            "-webkit-font-smoothing": "antialiased",
          },
        ],
        [
          "body",
          { "margin-top": "0px", "margin-left": "0px", "min-width": "320px", "background-color": "rgb(11, 16, 32)" },
        ],
        [
          "main.container",
          {
            "min-height": "420px",
            display: "flex",
            "justify-content": "center",
            "align-items": "center",
            "padding-top": "32px",
            "padding-left": "32px",
            "box-sizing": "border-box",
          },
        ],
        [
          ".onsetra-panel",
          {
            width: "560px",
            "max-width": "560px",
            "padding-top": "42px",
            "padding-right": "42px",
            "background-color": "rgb(18, 26, 45)",
            "border-top": "1px solid rgb(38, 50, 74)",
            "border-bottom": "1px solid rgb(38, 50, 74)",
            "border-top-left-radius": "12px",
            "border-bottom-right-radius": "12px",
            "text-align": "center",
            "box-sizing": "border-box",
          },
        ],
        [
          "h1",
          {
            "margin-top": "0px",
            "margin-bottom": "0px",
            "font-size": "34px",
            "line-height": "40.8px",
            "font-weight": "700",
            "letter-spacing": "-0.5px",
            color: "rgb(255, 255, 255)",
          },
        ],
        [
          "#subtitle",
          {
            "margin-top": "12px",
            "margin-bottom": "0px",
            "margin-left": "0px",
            color: "rgb(170, 181, 200)",
          },
        ],
        ["#onsetra-action", { "margin-top": "32px", display: "block" }],
        [
          "#run-onsetra",
          {
            border: `1px solid ${amber}`,
            "border-top-left-radius": "7px",
            padding: "11px 18px",
            "font-family": 'Inter, "Segoe UI", Arial, sans-serif',
            "font-size": "16px",
            "font-weight": "600",
            color: "rgb(17, 24, 39)",
            "background-color": amber,
            cursor: "pointer",
            "transition-property": "background-color, border-color",
            "transition-duration": "0.15s, 0.15s",
            "transition-timing-function": "ease, ease",
            "box-sizing": "border-box",
          },
        ],
        [
          "#status",
          {
            "min-height": "54px",
            "margin-top": "22px",
            "margin-bottom": "0px",
            display: "flex",
            "justify-content": "center",
            "align-items": "center",
            color: amber,
            "font-size": "17px",
            "font-weight": "600",
            "line-height": "23.8px",
          },
        ],
        [
          ".language-selector",
          { display: "flex", "flex-direction": "row", "justify-content": "flex-end", "column-gap": "6px", "margin-bottom": "20px" },
        ],
        [
          "#lang-es",
          {
            "min-width": "34px",
            padding: "4px 8px",
            border: "1px solid rgb(58, 73, 99)",
            "border-top-left-radius": "5px",
            "font-size": "12px",
            "font-weight": "600",
            color: "rgb(143, 157, 179)",
            "background-color": "rgb(24, 34, 56)",
            cursor: "pointer",
          },
        ],
        [
          "#lang-en",
          {
            color: "rgb(255, 255, 255)",
            "background-color": "rgb(43, 58, 86)",
            border: "1px solid rgb(104, 121, 150)",
          },
        ],
      ];
      for (const [selector, expected] of rows) await assertStyleSettles(page, selector, expected);
    }));

  test("a disabled button looks like an enabled one", () =>
    withPage(async ({ page }) => {
      const properties = ["color", "background-color", "border", "opacity", "cursor"];
      const before = await computed(page, "#run-onsetra", properties);
      await page.click("#run-onsetra");
      await page.waitForFunction(() => document.getElementById("run-onsetra").disabled);
      // Away from the pointer, so that the hover colour has gone again.
      await page.mouse.move(1, 1);
      await assertStyleSettles(page, "#run-onsetra", before);
    }));

  test("hovered buttons take their hover colours", () =>
    withPage(async ({ page }) => {
      await page.hover("#run-onsetra");
      await assertStyleSettles(page, "#run-onsetra", {
        "background-color": "rgb(245, 183, 98)",
        "border-top-color": "rgb(245, 183, 98)",
      });
      await page.hover("#lang-es");
      await assertStyleSettles(page, "#lang-es", {
        color: "rgb(232, 237, 245)",
        "background-color": "rgb(32, 45, 71)",
        "border-top-color": "rgb(82, 98, 125)",
      });
      // The active language keeps its own look under the pointer.
      await page.hover("#lang-en");
      await assertStyleSettles(page, "#lang-en", {
        color: "rgb(255, 255, 255)",
        "background-color": "rgb(43, 58, 86)",
        "border-top-color": "rgb(104, 121, 150)",
      });
    }));

  test("a pressed run button takes its pressed colour", () =>
    withPage(async ({ page }) => {
      await page.hover("#run-onsetra");
      await page.mouse.down();
      await assertStyleSettles(page, "#run-onsetra", {
        "background-color": "rgb(220, 150, 61)",
        "border-top-color": "rgb(220, 150, 61)",
      });
      await page.mouse.up();
    }));

  test("keyboard focus draws the focus outlines", () =>
    withPage(async ({ page }) => {
      const outline = ["outline-style", "outline-width", "outline-color", "outline-offset"];
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => document.activeElement.id), "lang-en");
      assert.deepEqual(await computed(page, "#lang-en", outline), {
        "outline-style": "solid",
        "outline-width": "2px",
        "outline-color": "rgb(104, 121, 150)",
        "outline-offset": "2px",
      });
      await page.keyboard.press("Tab");
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => document.activeElement.id), "run-onsetra");
      assert.deepEqual(await computed(page, "#run-onsetra", outline), {
        "outline-style": "solid",
        "outline-width": "2px",
        "outline-color": amber,
        "outline-offset": "3px",
      });
    }));
});

// The reference is drawn in the page's typeface, Inter; without it the text
// falls back to another face and cannot match.
function missingTypefaceNote() {
  const listed = execFileSync("fc-list", [":family=Inter", "family"], { encoding: "utf8" });
  return listed.trim() ? "" : "; the font Inter is not installed (Debian's fonts-inter)";
}

describe("screenshot", () => {
  test("the initial page matches the reference within tolerance", () =>
    withPage(async ({ page }) => {
      await page.evaluate(() => document.fonts.ready);
      const shot = await page.screenshot({ animations: "disabled", caret: "hide" });
      if (process.env.UPDATE_REFERENCE === "1") {
        await mkdir(dirname(referencePath), { recursive: true });
        await writeFile(referencePath, shot);
        test.diagnostic?.(`reference rewritten: ${referencePath}`);
        return;
      }
      const actual = PNG.sync.read(shot);
      const reference = PNG.sync.read(await readFile(referencePath));
      assert.deepEqual([actual.width, actual.height], [reference.width, reference.height], "screenshot size");

      const diff = new PNG({ width: actual.width, height: actual.height });
      let differing = 0;
      for (let i = 0; i < actual.data.length; i += 4) {
        let off = false;
        for (let c = 0; c < 3; c++) {
          if (Math.abs(actual.data[i + c] - reference.data[i + c]) > channelTolerance) off = true;
        }
        if (off) differing++;
        // Differing pixels in red over a dimmed copy of the reference.
        diff.data[i] = off ? 255 : reference.data[i] >> 2;
        diff.data[i + 1] = off ? 0 : reference.data[i + 1] >> 2;
        diff.data[i + 2] = off ? 0 : reference.data[i + 2] >> 2;
        diff.data[i + 3] = 255;
      }
      const share = differing / (actual.width * actual.height);
      if (share > maxDifferingShare) {
        await mkdir(outputDir, { recursive: true });
        await writeFile(join(outputDir, "initial.actual.png"), shot);
        await writeFile(join(outputDir, "initial.diff.png"), PNG.sync.write(diff));
        // The typeface check runs only here: a passing comparison needs no fc-list.
        assert.fail(
          `${differing} pixels (${(share * 100).toFixed(3)} %) differ from the reference by more than ${channelTolerance}; ` +
            `see tests/ui/output/initial.actual.png and initial.diff.png, or run with UPDATE_REFERENCE=1 after a deliberate change` +
            missingTypefaceNote(),
        );
      }
    }));
});
