// The built page in Chromium (preview mode): the parts added to the panel since its first design
// (the dBFS texts, the meters' scale and peaks, the clip light, the loudness footer, the preset
// tools, the guard and the output link) read at a glance at the panel's design size and catch no
// one out.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { pageIdle, panelHarness, waitFor } from "./harness.mjs";
import { measureTexts } from "./legibility.mjs";

const { panel } = panelHarness();

const MINUS = "\u2212";
const valueNow = async (page, key) => Number(await page.locator(`#${key}`).getAttribute("aria-valuenow"));
const field = (page, key) => page.locator(`#${key} .knob-field input`);
const presetName = (page) => page.textContent("#preset-name");
const nameBecomes = (page, text) =>
  page.waitForFunction((t) => document.getElementById("preset-name").textContent === t, text, { timeout: 5000 });

async function typeValue(page, key, text) {
  await page.focus(`#${key}`);
  await page.keyboard.press("Enter");
  await field(page, key).fill(text);
  await page.keyboard.press("Enter");
}

const rects = (page, selectors) =>
  page.evaluate(
    (sels) =>
      Object.fromEntries(
        sels.map((s) => {
          const r = document.querySelector(s)?.getBoundingClientRect();
          return [s, r && { left: r.left, top: r.top, right: r.right, bottom: r.bottom }];
        }),
      ),
    selectors,
  );
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const inside = (a, b) => a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;

// The added texts; every one of them must be there and be measured.
const READOUTS = [
  "#ceiling-db *",
  "#scope-ceiling",
  "#scope-max",
  ".meter-scale span",
  "#clip",
  ".meter-peaks button",
  "#loudness *",
  "#preset-save",
  "#preset-delete",
  "#ab span",
  "#ab-copy",
];
// Those that show numbers, in the face whose zero is plain.
const NUMBERS = [
  "#ceiling-db .knob-aside-text",
  "#scope-ceiling",
  "#scope-max",
  ".meter-scale span",
  ".meter-peaks button",
  "#loudness .loud-value",
];
const MIN_PX = 9;
const MIN_CONTRAST = 4.5;

describe("legibility at 620×380", () => {
  it("draws every added text at 9 px or more with a contrast of 4.5:1 or more", async () => {
    const page = await panel();
    // A preset of the user's, so that its delete button is enabled.
    await page.click("#preset-save");
    await page.keyboard.type("Mine");
    await page.keyboard.press("Enter");
    await nameBecomes(page, "Mine");
    await page.mouse.move(0, 0); // nothing hovered
    await pageIdle(page, 400); // the readouts have numbers in them
    const texts = await page.evaluate(measureTexts, READOUTS);
    const missing = READOUTS.filter((s) => !texts.some((t) => t.name.startsWith(`${s} "`)));
    const small = texts.filter((t) => t.px < MIN_PX || t.contrast < MIN_CONTRAST);
    assert.deepEqual(
      [...missing.map((s) => `${s}: not found`), ...small.map((t) => `${t.name}: ${t.px} px, ${t.contrast}:1`)],
      [],
    );
    await page.close();
  });

  it("writes the numbers in a face whose zero cannot be taken for an eight", async () => {
    const page = await panel();
    const faces = await page.evaluate(
      (sels) => ({
        loaded: document.fonts.check('500 9px "Space Grotesk"'),
        families: sels.map((s) => [s, getComputedStyle(document.querySelector(s)).fontFamily]),
      }),
      NUMBERS,
    );
    assert.equal(faces.loaded, true);
    for (const [selector, family] of faces.families) assert.match(family, /^"?Space Grotesk"?,/, selector);
    await page.close();
  });

  it("keeps the scale's labels apart and the readouts above the meters below the header", async () => {
    const page = await panel();
    const scale = await page.evaluate(measureTexts, [".meter-scale span"]);
    for (let i = 1; i < scale.length; i++)
      assert.ok(!overlap(scale[i - 1].box, scale[i].box), `${scale[i - 1].text} and ${scale[i].text} apart`);
    const b = await rects(page, ["header", "#clip", "#meter-in-peak", "#meter-in"]);
    assert.ok(b.header.bottom <= b["#clip"].top, "clip light below the header");
    assert.ok(b["#meter-in-peak"].bottom <= b["#meter-in"].top, "peaks above the bars");
    await page.close();
  });
});

describe("the threshold's level", () => {
  // Curve, threshold, output; what the threshold is, its level, the scope's mark on the threshold
  // line and the highest level the output can reach (the curve's limit times the output gain).
  const CASES = [
    ["DEFAULT", "100", "0", "knee", `${MINUS}2.1 dBFS`, "0.0 dBFS"],
    ["HARD", "84", "-1", "ceiling", `${MINUS}3.7 dBFS`, `${MINUS}4.7 dBFS`],
    ["TANH", "64", "3", "knee", `${MINUS}6.0 dBFS`, "+3.0 dBFS"],
    ["HARD", "127", "0", "ceiling", `${MINUS}0.1 dBFS`, `${MINUS}0.1 dBFS`],
  ];

  it("says for each curve whether it is a knee or a ceiling, and what the output can reach", async () => {
    const page = await panel();
    for (const [chip, steps, output, kind, level, reach] of CASES) {
      await page.click(`.chip >> text=${chip}`);
      await typeValue(page, "threshold", steps);
      await typeValue(page, "output", output);
      const shown = await page.evaluate(() => ({
        kind: document.querySelector("#ceiling-db .knob-aside-caption")?.textContent,
        level: document.querySelector("#ceiling-db .knob-aside-text")?.textContent,
        mark: document.getElementById("scope-ceiling").textContent,
        reach: document.getElementById("scope-max")?.textContent,
      }));
      assert.deepEqual(
        shown,
        { kind, level, mark: `${kind} ${level}`, reach: `max ${reach}` },
        `${chip} ${steps} ${output}`,
      );
    }
    await page.close();
  });

  it("opens the typed field in dBFS on a double-click on the dBFS text, without the reset", async () => {
    const page = await panel();
    await typeValue(page, "threshold", "64");
    // Where the pointer is, over the knob's own box: the text may let it through to the knob.
    await page.locator("#ceiling-db").dblclick({ force: true, position: { x: 6, y: 6 } });
    assert.equal(await valueNow(page, "threshold"), 64, "not back at the default");
    assert.equal(await field(page, "threshold").inputValue(), `${MINUS}6.0 dBFS`);
    await field(page, "threshold").fill(`${MINUS}3.7 dBFS`);
    await page.keyboard.press("Enter");
    assert.equal(await valueNow(page, "threshold"), 84);
    await page.close();
  });
});

describe("preset tools", () => {
  it("asks to confirm a delete inside the preset box, and then shows that no preset is in force", async () => {
    const page = await panel();
    await page.click("#preset-save");
    await page.keyboard.type("Drum Glue");
    await page.keyboard.press("Enter");
    await nameBecomes(page, "Drum Glue");
    const before = await rects(page, [".preset", "#preset-delete"]);

    await page.click("#preset-delete");
    await nameBecomes(page, "delete Drum Glue?");
    const asking = await rects(page, [".preset", "#preset-confirm", "#preset-cancel", ".header-meta"]);
    for (const k of ["left", "right", "top", "bottom"])
      assert.ok(Math.abs(asking[".preset"][k] - before[".preset"][k]) < 0.5, `the box keeps its ${k}`);
    for (const s of ["#preset-confirm", "#preset-cancel"]) {
      assert.ok(inside(asking[s], asking[".preset"]), `${s} inside the box`);
      assert.ok(!overlap(asking[s], asking[".header-meta"]), `${s} off the header's text`);
    }

    // A second click where "−" was neither confirms nor steps.
    const d = before["#preset-delete"];
    await page.mouse.click((d.left + d.right) / 2, (d.top + d.bottom) / 2);
    assert.equal(await presetName(page), "delete Drum Glue?");
    await page.click("#preset-cancel");
    await nameBecomes(page, "Drum Glue");

    await page.click("#preset-delete");
    await page.click("#preset-confirm");
    await nameBecomes(page, "deleted");
    await nameBecomes(page, "no preset");
    await page.close();
  });
});

describe("loudness footer", () => {
  /** Boxes of the texts themselves (not of their elements) of the footer's labels and values. */
  const inks = (page) =>
    page.evaluate(() =>
      [...document.querySelectorAll("#loudness .loud-label, #loudness .loud-value")].map((e) => {
        const range = document.createRange();
        range.selectNodeContents(e);
        const r = range.getBoundingClientRect();
        return { text: e.textContent, value: e.classList.contains("loud-value"), left: r.left, right: r.right };
      }),
    );

  it("puts each label next to its own value and signs every difference", async () => {
    const page = await panel();
    const diffs = [];
    // The preview refreshes its loudness a few times a second: wait for a signed difference (and,
    // bypassed, for out equal to in).
    const readDiff = async (accept = () => true) => {
      const signed = /^[+\u2212\u00B1]\d+\.\d$/;
      diffs.push(
        await waitFor(
          async () => {
            const d = await page.textContent("#loudness-diff");
            return signed.test(d) && accept(d) ? d : null;
          },
          { what: "a signed loudness difference" },
        ),
      );
    };
    await readDiff();
    await typeValue(page, "drive", "6");
    await readDiff();
    await page.click("#power");
    await readDiff((d) => d === "\u00B10.0");
    for (const d of diffs) assert.match(d, /^[+\u2212\u00B1]\d+\.\d$/, d);
    assert.equal(diffs[2], "\u00B10.0", "bypassed, out equals in");

    const texts = await inks(page);
    // Label, value, label, value...: each label is nearer its own value than the value before it.
    for (let i = 0; i + 1 < texts.length; i += 2) {
      const [label, value] = [texts[i], texts[i + 1]];
      assert.ok(!label.value && value.value, `${label.text} then ${value.text}`);
      const own = value.left - label.right;
      if (i > 0) {
        const previous = label.left - texts[i - 1].right;
        assert.ok(own * 2 < previous, `${label.text}: ${own} px to its value, ${previous} px to the one before`);
      }
    }
    await page.close();
  });
});

describe("guard and link", () => {
  const guard = (page) =>
    page.evaluate(() => {
      const g = document.getElementById("guard");
      return { pressed: g.getAttribute("aria-pressed"), colour: getComputedStyle(g).color, title: g.title };
    });

  it("shows the guard inactive while oversampling is off, and still lets it be set", async () => {
    const page = await panel();
    await page.click("#guard");
    const off = await guard(page);
    assert.equal(off.pressed, "true");
    assert.notEqual(off.colour, "rgb(0, 253, 220)", "not lit without oversampling");
    assert.match(off.title, /oversampling/i);

    await page.click("#os-toggle"); // 4x
    const on = await guard(page);
    assert.deepEqual([on.pressed, on.colour], ["true", "rgb(0, 253, 220)"]);

    await page.click("#os-toggle");
    await page.click("#os-toggle"); // off again
    await page.click("#guard");
    assert.equal((await guard(page)).pressed, "false");
    await page.close();
  });

  it("places the output link between drive and output and names both in its title", async () => {
    const page = await panel();
    const b = await rects(page, ["#link", "#drive svg", "#output svg"]);
    const x = (b["#link"].left + b["#link"].right) / 2;
    const y = (b["#link"].top + b["#link"].bottom) / 2;
    assert.ok(b["#drive svg"].right < x && x < b["#output svg"].left, `x ${x}`);
    assert.ok(b["#output svg"].bottom < y && y < b["#drive svg"].top, `y ${y}`);
    const title = await page.getAttribute("#link", "title");
    assert.match(title, /^Output follows drive: /);
    await page.close();
  });
});

describe("focus", () => {
  it("rings every control the keyboard reaches in the same style", async () => {
    const page = await panel();
    const rings = new Map();
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press("Tab");
      const [name, ring] = await page.evaluate(() => {
        const e = document.activeElement;
        if (e === document.body) return [null, null]; // past the last control
        const s = getComputedStyle(e);
        return [e.id || `${e.tagName} ${e.textContent}`, `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor}`];
      });
      if (name !== null) rings.set(name, ring);
    }
    assert.ok(rings.has("drive") && rings.has("power") && rings.has("clip"), [...rings.keys()].join());
    const styles = new Set(rings.values());
    assert.equal(styles.size, 1, JSON.stringify(Object.fromEntries(rings)));
    await page.close();
  });
});
