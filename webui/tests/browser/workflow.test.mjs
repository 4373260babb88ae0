// The built page in Chromium (preview mode): what a mixing engineer works with beyond the knobs'
// drawing: levels in dBFS, typed values, the keyboard, the meters' readouts, the gain-reduction
// history, the output link, the layout around them and a clean first frame.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { pageIdle, panelHarness, waitFor } from "./harness.mjs";

const { panel } = panelHarness();

const MINUS = "\u2212";
const valueNow = async (page, key) => Number(await page.locator(`#${key}`).getAttribute("aria-valuenow"));
const valueText = (page, key) => page.locator(`#${key} .knob-value`).textContent();
const field = (page, key) => page.locator(`#${key} .knob-field input`);

/** Opens a knob's field from the keyboard, types `text` over the value and presses Enter. */
async function typeValue(page, key, text) {
  await page.focus(`#${key}`);
  await page.keyboard.press("Enter");
  await field(page, key).fill(text);
  await page.keyboard.press("Enter");
}

// The existing controls' boxes (x, y, width, height) at 620×380 before anything was added.
const BOXES = [
  ["#prev", [[158.1, 19, 20.7, 20]]],
  ["#preset-name", [[180.8, 21.5, 118, 15]]],
  ["#next", [[300.8, 19, 20.7, 20]]],
  ["#mix", [[471.8, 16, 91.2, 26]]],
  ["#power", [[575, 16, 26, 26]]],
  ["#delta-btn", [[229.2, 72, 67.8, 23]]],
  ["#gr-readout", [[29, 76, 58.3, 13]]],
  ["#scope", [[18, 65, 286, 244]]],
  [".chip-caption", [[17, 325, 46, 13]]],
  [
    "#curve-row .chip",
    [
      [69, 318, 74.7, 27],
      [149.7, 318, 74.7, 27],
      [230.3, 318, 74.7, 27],
    ],
  ],
  ["#threshold", [[315, 64.5, 90, 138]]],
  ["#drive", [[315, 206.5, 90, 138]]],
  ["#output", [[448, 80, 62, 96]]],
  ["#monolow", [[447.4, 208, 63.2, 96]]],
  ["#os-toggle", [[415, 317, 128, 27]]],
  ["#meter-in", [[563.5, 89.3, 7, 211.4]]],
  ["#meter-out", [[589.7, 89.3, 7, 211.4]]],
  [
    ".meter-label",
    [
      [559.3, 306.7, 15.3, 13],
      [581.7, 306.7, 23, 13],
    ],
  ],
  [".wordmark", [[19, 20, 101.1, 18]]],
  [".header-meta", [[359.5, 22, 100.3, 14]]],
  ["footer > span:first-child", [[23, 357, 72.9, 14]]],
];

describe("layout", () => {
  for (const scale of [1, 2]) {
    it(`keeps the existing controls in place at ${620 * scale}×${380 * scale}`, async () => {
      const page = await panel({ width: 620 * scale, height: 380 * scale });
      const selectors = BOXES.map(([s]) => s);
      const boxes = await page.evaluate(
        (sel) =>
          sel.map((s) =>
            [...document.querySelectorAll(s)].map((e) => {
              const r = e.getBoundingClientRect();
              return [r.x, r.y, r.width, r.height];
            }),
          ),
        selectors,
      );
      BOXES.forEach(([selector, expected], i) => {
        assert.equal(boxes[i].length, expected.length, selector);
        expected.forEach((box, j) =>
          box.forEach((v, k) =>
            assert.ok(Math.abs(boxes[i][j][k] - v * scale) <= 2 * scale, `${selector} ${j}: ${boxes[i][j]}`),
          ),
        );
      });
      await page.close();
    });
  }

  it("keeps every added readout inside the panel and off the existing controls", async () => {
    const page = await panel();
    const overlaps = await page.evaluate(() => {
      const box = (e) => e.getBoundingClientRect();
      const hit = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      const added = [
        "#ceiling-db",
        "#link",
        "#clip",
        "#meter-in-peak",
        "#meter-out-peak",
        "#meter-in-tp",
        "#meter-out-tp",
        "#true-peak",
        ".meter-scale",
        "#stereo",
      ];
      const existing = [".knob-unit svg", ".knob-value", ".knob-label", "#os-toggle", ".meter", "header", "button"];
      const panel = box(document.getElementById("plugin"));
      const found = [];
      for (const a of added) {
        const ra = box(document.querySelector(a));
        if (ra.left < panel.left || ra.right > panel.right || ra.top < panel.top || ra.bottom > panel.bottom)
          found.push(`${a} outside`);
        for (const e of document.querySelectorAll(existing.join(","))) {
          if (e.closest(added.join(",")) || e.closest(".meter-top")) continue;
          if (hit(ra, box(e))) found.push(`${a} on ${e.id || e.className || e.tagName}`);
        }
      }
      return found;
    });
    assert.deepEqual(overlaps, []);
    await page.close();
  });
});

describe("the ceiling in dBFS", () => {
  it("follows the threshold beside its value and on the scope's ceiling line", async () => {
    const page = await panel();
    const cases = [
      [100, `${MINUS}2.1 dBFS`],
      [84, `${MINUS}3.7 dBFS`],
      [127, `${MINUS}0.1 dBFS`],
      [64, `${MINUS}6.0 dBFS`],
      [1, `${MINUS}42.1 dBFS`],
    ];
    for (const [steps, text] of cases) {
      await typeValue(page, "threshold", String(steps));
      const shown = await page.evaluate(() => {
        const mark = document.getElementById("scope-ceiling");
        const line = [...document.querySelectorAll("#scope line")].find(
          (l) => l.getAttribute("stroke") === "rgba(0,253,220,0.15)",
        );
        return {
          value: document.querySelector("#threshold .knob-value").textContent,
          beside: document.querySelector("#ceiling-db .knob-aside-text").textContent,
          mark: mark.textContent,
          // The mark ends just left of the line.
          markX: Number(mark.getAttribute("x")) - Number(line.getAttribute("x1")),
          anchor: mark.getAttribute("text-anchor"),
        };
      });
      assert.deepEqual(shown, { value: String(steps), beside: text, mark: `knee ${text}`, markX: -3, anchor: "end" });
    }
    await page.close();
  });
});

describe("typed values", () => {
  // Knob, text typed, value text afterwards; a refused text leaves the default's text.
  const CASES = [
    ["drive", "-3", `${MINUS}3.0 dB`],
    ["drive", `${MINUS}3 dB`, `${MINUS}3.0 dB`],
    ["drive", "+2.5", "+2.5 dB"],
    ["drive", "99db", "+24.0 dB"],
    ["drive", "lots", "0.0 dB"],
    ["output", "-3db", `${MINUS}3.0 dB`],
    ["output", "-40", `${MINUS}12.0 dB`],
    ["mix", "45%", "45%"],
    ["mix", "45", "45%"],
    ["mix", "45 Hz", "100%"],
    ["monolow", "120 Hz", "120 Hz"],
    ["monolow", "120hz", "120 Hz"],
    ["monolow", "off", "OFF"],
    ["monolow", "-", "OFF"],
    ["threshold", "84", "84"],
    ["threshold", "-3.7 dBFS", "84"],
    ["threshold", "500", "127"],
    ["threshold", "84 %", "100"],
  ];

  it("accepts, clamps and refuses as a user would expect", async () => {
    const page = await panel();
    for (const [key, text, shown] of CASES) {
      await page.locator(`#${key} svg`).dblclick(); // back to the default
      await typeValue(page, key, text);
      const refused = await page.locator(`#${key} .knob-refused`).count();
      if (refused) {
        assert.equal(await page.locator(`#${key} .knob-refused`).textContent(), "not a value");
        assert.equal(await field(page, key).getAttribute("aria-invalid"), "true");
        await page.keyboard.press("Escape");
      }
      assert.equal(await field(page, key).count(), 0, `${key} ${text}: field closed`);
      assert.equal(await valueText(page, key), shown, `${key} ${text}`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("opens with a double-click on the value text, without the reset; Escape and leaving cancel", async () => {
    const page = await panel();
    await typeValue(page, "drive", "6");
    await page.locator("#drive .knob-value").dblclick();
    assert.equal(await field(page, "drive").inputValue(), "+6.0 dB");
    assert.equal(await valueNow(page, "drive"), 6, "the double-click on the text does not reset");
    await field(page, "drive").fill("3");
    await page.keyboard.press("Escape");
    assert.equal(await valueNow(page, "drive"), 6);
    assert.equal(await page.evaluate(() => document.activeElement.id), "drive", "the knob keeps the keyboard");

    await page.locator("#drive .knob-value").dblclick();
    await field(page, "drive").fill("3");
    await page.click(".wordmark");
    assert.equal(await field(page, "drive").count(), 0);
    assert.equal(await valueNow(page, "drive"), 6);

    // Keys typed into the field stay in the field.
    await page.focus("#output");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Escape");
    assert.equal(await valueNow(page, "output"), 0);
    await page.close();
  });
});

describe("the keyboard", () => {
  it("reaches every knob with Tab, with a visible focus ring", async () => {
    const page = await panel();
    const reached = [];
    for (let i = 0; i < 20; i++) {
      await page.keyboard.press("Tab");
      const focus = await page.evaluate(() => {
        const e = document.activeElement;
        return { id: e.id, knob: e.classList.contains("knob-unit"), outline: getComputedStyle(e).outlineStyle };
      });
      if (focus.knob) reached.push([focus.id, focus.outline]);
    }
    const knobs = Object.fromEntries(reached);
    assert.deepEqual(Object.keys(knobs).sort(), ["drive", "mix", "monolow", "output", "side", "threshold"]);
    for (const outline of Object.values(knobs)) assert.equal(outline, "solid");
    await page.close();
  });

  // Knob, keys pressed from the default, value text and aria-valuetext afterwards.
  const CASES = [
    ["drive", ["ArrowUp"], "+0.6 dB"],
    ["drive", ["ArrowDown", "ArrowLeft"], `${MINUS}1.3 dB`],
    ["drive", ["Shift+ArrowRight"], "+0.2 dB"],
    ["drive", ["PageUp", "PageUp"], "+12.5 dB"],
    ["drive", ["End"], "+24.0 dB"],
    ["drive", ["End", "Delete"], "0.0 dB"],
    ["threshold", ["ArrowUp", "ArrowUp"], "102"],
    ["threshold", ["Shift+ArrowDown"], "99"],
    ["threshold", ["PageDown"], "90"],
    ["threshold", ["Home"], "1"],
    ["output", ["PageDown"], `${MINUS}5.0 dB`],
    ["output", ["Home", "Backspace"], "0.0 dB"],
    ["mix", ["ArrowDown"], "98%"],
    ["mix", ["Home"], "0%"],
    ["monolow", ["End"], "400 Hz"],
    ["monolow", ["PageUp"], "38 Hz"],
  ];

  it("moves each knob kind by each key", async () => {
    const page = await panel();
    for (const [key, keys, text] of CASES) {
      await page.locator(`#${key} svg`).dblclick();
      await page.focus(`#${key}`);
      for (const k of keys) await page.keyboard.press(k);
      assert.equal(await valueText(page, key), text, `${key} ${keys}`);
      const spoken = key === "threshold" ? `${text} steps, ${MINUS}` : text;
      assert.ok((await page.getAttribute(`#${key}`, "aria-valuetext")).startsWith(spoken), `${key} ${keys}`);
    }
    await page.close();
  });

  it("leaves buttons and chips to Space and Enter", async () => {
    const page = await panel();
    await page.focus("#os-toggle");
    await page.keyboard.press("Space");
    await page.focus(".chip >> nth=1");
    await page.keyboard.press("Enter");
    await page.focus("#link");
    await page.keyboard.press("Space");
    const state = await page.evaluate(() => [
      document.getElementById("os-toggle").className,
      document.querySelector(".chip.on").textContent,
      document.getElementById("link").getAttribute("aria-pressed"),
    ]);
    assert.deepEqual(state, ["on", "HARD", "true"]);
    await page.close();
  });
});

describe("output follows drive", () => {
  // Link on or off, output before, how drive moves, drive and output afterwards.
  const CASES = [
    [false, "0", ["type", "6"], "+6.0 dB", "0.0 dB"],
    [true, "0", ["type", "6"], "+6.0 dB", `${MINUS}6.0 dB`],
    [true, "-2", ["type", "-6"], `${MINUS}6.0 dB`, "+4.0 dB"],
    [true, "-10", ["type", "24"], "+24.0 dB", `${MINUS}12.0 dB`],
    [true, "0", ["keys", "PageUp"], "+6.3 dB", `${MINUS}6.3 dB`],
    [true, "0", ["drag", 22], "+4.8 dB", `${MINUS}4.8 dB`],
  ];

  it("moves output by the opposite amount only while the link is on", async () => {
    const page = await panel();
    assert.match(await page.getAttribute("#link", "title"), /^Output follows drive/);
    for (const [on, output, [how, arg], drive, outputAfter] of CASES) {
      await page.locator("#drive svg").dblclick();
      await typeValue(page, "output", output);
      if ((await page.getAttribute("#link", "aria-pressed")) !== String(on)) await page.click("#link");
      if (how === "type") await typeValue(page, "drive", arg);
      if (how === "keys") {
        await page.focus("#drive");
        await page.keyboard.press(arg);
      }
      if (how === "drag") {
        const box = await page.locator("#drive svg").boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - arg);
        await page.mouse.up();
      }
      assert.deepEqual(
        [await valueText(page, "drive"), await valueText(page, "output"), await page.getAttribute("#link", "class")],
        [drive, outputAfter, on ? "on" : null],
        `link ${on}, output ${output}, ${how} ${arg}`,
      );
    }
    await page.close();
  });
});

describe("meters you can read", () => {
  it("marks the scale at the bars' true heights", async () => {
    const page = await panel();
    const marks = await page.evaluate(() => {
      const meter = document.getElementById("meter-in").getBoundingClientRect();
      return [...document.querySelectorAll(".meter-scale span")].map((s) => {
        const r = s.getBoundingClientRect();
        // Height above the bar's bottom (1px border) as a fraction of its travel.
        return [s.textContent, (meter.bottom - 1 - (r.top + r.bottom) / 2) / (meter.height - 2), meter.height - 2];
      });
    });
    const expected = [
      ["0", 1],
      [`${MINUS}6`, 0.501],
      [`${MINUS}12`, 0.251],
      [`${MINUS}24`, 0.063],
      [`${MINUS}48`, 0.004],
    ];
    assert.deepEqual(
      marks.map(([text]) => text),
      expected.map(([text]) => text),
    );
    // Within a pixel of the bar's height at that level.
    marks.forEach(([text, at, travel], i) => assert.ok(Math.abs(at - expected[i][1]) * travel < 1, `${text}: ${at}`));
    await page.close();
  });

  it("holds the peaks in dBFS until clicked, and lights the clip light above 0 dBFS until clicked", async () => {
    const page = await panel();
    const readouts = () =>
      page.evaluate(() => [
        document.getElementById("meter-in-peak").textContent,
        document.getElementById("meter-out-peak").textContent,
        document.getElementById("clip").classList.contains("on"),
      ]);
    const [inText, outText, clipped] = await waitFor(
      async () => {
        const r = await readouts();
        return /^\u2212\d+\.\d$/.test(r[0]) && /^\u2212\d+\.\d$/.test(r[1]) ? r : null;
      },
      { what: "both held peaks in dBFS" },
    );
    for (const text of [inText, outText]) assert.match(text, /^\u2212\d+\.\d$/);
    assert.equal(clipped, false);

    // The preview's output passes full scale with 12 dB of output gain.
    await typeValue(page, "output", "12");
    await page.waitForFunction(() => document.getElementById("clip").classList.contains("on"));
    // The light goes on with the first sample above full scale, which may still read "0.0"; the
    // held peak climbs over the next frames (few of them on a busy machine).
    await page.waitForFunction(() => /^\+\d+\.\d$/.test(document.getElementById("meter-out-peak").textContent));
    await typeValue(page, "output", "0");
    await pageIdle(page, 100);
    assert.equal((await readouts())[2], true, "stays lit");
    await page.click("#clip");
    await page.waitForFunction(() => !document.getElementById("clip").classList.contains("on"), null, {
      timeout: 20000,
    });

    // A click resets a readout: from then on it holds only what came after.
    await page.click("#meter-out-peak");
    const held = await waitFor(
      async () => {
        const text = (await readouts())[1];
        return /^\u2212\d+\.\d$/.test(text) && text;
      },
      { what: "the output's held peak below full scale again" },
    );
    assert.match(held, /^\u2212\d+\.\d$/);
    await page.close();
  });
});

describe("gain-reduction history", () => {
  it("scrolls the reduction of the last seconds and goes flat while bypassed", async () => {
    const page = await panel();
    await typeValue(page, "drive", "12");
    const depth = () =>
      page.evaluate(() => {
        const points = document.querySelector("#gr-history polygon").getAttribute("points").trim().split(" ");
        const ys = points.map((p) => Number(p.split(",")[1]));
        const xs = points.map((p) => Number(p.split(",")[0]));
        return { deepest: Math.max(...ys), right: Math.max(...xs), n: points.length };
      });
    const working = await waitFor(async () => {
      const d = await depth();
      return d.deepest > 10 && d.right === 288 && d;
    });
    assert.ok(working.deepest > 10, JSON.stringify(working));
    assert.equal(working.right, 288);

    // Bypassed, the trace goes flat once the last reduction has scrolled out of its three
    // seconds: not before (give or take the frames' time stamps), however few frames there were.
    const clicked = Date.now();
    await page.click("#power");
    const bypassed = await waitFor(async () => {
      const d = await depth();
      return d.deepest === 0 && d;
    });
    assert.equal(bypassed.deepest, 0, JSON.stringify(bypassed));
    assert.ok(Date.now() - clicked >= 3000 - 200, `flat after ${Date.now() - clicked} ms`);
    await page.close();
  });
});

describe("a clean first frame", () => {
  // Runs before the page: notes the state of the document when the panel first enters it, and
  // the boxes of some texts at that moment and once everything has settled.
  const probe = () => {
    const observer = new MutationObserver(() => {
      if (!document.getElementById("plugin")) return;
      observer.disconnect();
      const texts = ["#preset-name", ".knob-label", "#os-toggle", ".wordmark"];
      const boxes = () => texts.map((s) => JSON.stringify(document.querySelector(s).getBoundingClientRect()));
      window.firstFrame = {
        fonts: ['700 10px "Space Mono"', '400 13px "Space Mono"', '800 20px "Archivo"', '500 9px "Space Grotesk"'].map(
          (f) => document.fonts.check(f),
        ),
        dots: [...document.querySelectorAll("#scope circle")].map((c) => [c.getAttribute("cx"), c.getAttribute("cy")]),
        boxes: boxes(),
      };
      window.settledBoxes = () => boxes();
    });
    observer.observe(document, { childList: true, subtree: true });
  };

  it("shows the panel with its fonts loaded and the scope's dots at rest, and nothing moves afterwards", async () => {
    const page = await panel(undefined, (p) => p.addInitScript(`(${probe.toString()})()`));
    await page.waitForFunction(() => window.firstFrame !== undefined);
    await pageIdle(page, 300); // fonts and late layout have had their time
    const first = await page.evaluate(() => window.firstFrame);
    assert.deepEqual(first.fonts, [true, true, true, true]);
    assert.equal(first.dots.length, 2, "the operating point and its mirror");
    for (const [cx, cy] of first.dots) assert.ok(Number(cx) > 100 && Number(cy) > 50, `${cx}, ${cy}`);
    assert.deepEqual(await page.evaluate(() => window.settledBoxes()), first.boxes);
    await page.close();
  });
});
