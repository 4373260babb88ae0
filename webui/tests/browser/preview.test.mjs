// The built page in Chromium, opened on its own (preview mode): local values, simulated signals.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { pageIdle, panelHarness, waitFor } from "./harness.mjs";

const { panel } = panelHarness();

const valueNow = async (page, key) => Number(await page.locator(`#${key}`).getAttribute("aria-valuenow"));
const valueText = (page, key) => page.locator(`#${key} .knob-value`).textContent();

async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Presses on a knob, moves the pointer vertically by dy pixels (up is positive) and releases. */
async function dragKnob(page, key, dy, { shift = false } = {}) {
  const { x, y } = await centreOf(page, `#${key} svg`);
  await page.mouse.move(x, y);
  await page.mouse.down();
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.move(x, y - dy / 2);
  await page.mouse.move(x, y - dy);
  if (shift) await page.keyboard.up("Shift");
  await page.mouse.up();
}

async function wheelKnob(page, key, deltaY, { shift = false, deltaX = 0 } = {}) {
  const { x, y } = await centreOf(page, `#${key} svg`);
  await page.mouse.move(x, y);
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.wheel(deltaX, deltaY);
  if (shift) await page.keyboard.up("Shift");
  await page.waitForFunction(() => new Promise((r) => requestAnimationFrame(() => r(true))));
}

/** Element outline of the panel: tag, id and classes, down to the elements the page names (no SVG insides). */
function outline(el) {
  const name = el.tagName.toLowerCase() + (el.id ? `#${el.id}` : "") + [...el.classList].map((c) => `.${c}`).join("");
  if (el.tagName.toLowerCase() === "svg" || el.classList.contains("knob-unit")) return name;
  const kids = [...el.children].map(outline);
  return kids.length ? [name, kids] : name;
}

describe("element tree and texts", () => {
  it("renders the panel's tree in order", async () => {
    const page = await panel();
    const tree = await page.evaluate(`(${outline.toString()})(document.getElementById("plugin"))`);
    assert.deepEqual(tree, [
      "div#plugin",
      [
        [
          "header",
          [
            "div.wordmark",
            [
              "div.preset",
              [
                "button#prev",
                "div#preset-name.name",
                "button#next",
                "button#preset-save.tool",
                "button#preset-delete.tool",
              ],
            ],
            [
              "div.header-right",
              ["span.header-meta", ["div.header-mix", ["div#mix.knob-unit"]], ["button#power", ["svg"]]],
            ],
          ],
        ],
        [
          "main",
          [
            [
              "div.scope-unit",
              [
                [
                  "div#scope-wrap",
                  [
                    "button#delta-btn",
                    ["div#gr-readout", ["span.gr-label", "span.gr-value", "span.gr-unit"]],
                    "svg#scope",
                    "svg#gr-history",
                    [
                      "div#stereo",
                      [
                        ["div.stereo-side.idle", ["div#side.knob-unit"]],
                        ["div.stereo-modes", ["button.on", "button", "button"]],
                      ],
                    ],
                  ],
                ],
                [
                  "div.chip-rows",
                  [["div#curve-row.chip-row", ["span.chip-caption", "button.chip.on", "button.chip", "button.chip"]]],
                ],
              ],
            ],
            ["div.knob-col", ["div#threshold.knob-unit", "div#drive.knob-unit"]],
            [
              "div.stack",
              [
                "div#output.knob-unit",
                ["button#link", ["svg"]],
                "div#monolow.knob-unit",
                "button#os-toggle",
                ["button#guard.idle", ["svg"]],
                ["button#true-peak", ["svg"]],
              ],
            ],
            [
              "div.meter-unit",
              [
                [
                  "div.meter-pair",
                  [
                    ["div.meter-col", [["div#meter-in.meter", ["div.bar", "div.peak"]], "div.meter-label"]],
                    ["div.meter-col", [["div#meter-out.meter", ["div.bar", "div.peak"]], "div.meter-label"]],
                    ["div.meter-scale", ["span", "span", "span", "span", "span"]],
                  ],
                ],
                [
                  "div.meter-top",
                  ["button#clip", ["div.meter-peaks", ["button#meter-in-peak", "button#meter-out-peak"]]],
                ],
                ["div.meter-peaks.true-peaks", ["button#meter-in-tp", "button#meter-out-tp"]],
              ],
            ],
          ],
        ],
        [
          "footer",
          [
            "span",
            ["div.ab-switch", [["button#ab", ["span.on", "span"]], "button#ab-copy"]],
            [
              "div#loudness",
              [
                ["span.loud-group", ["span.loud-label", "span#loudness-in.loud-value", "span.loud-unit"]],
                ["span.loud-group", ["span.loud-label", "span#loudness-out.loud-value", "span.loud-unit"]],
                ["span.loud-group", ["span.loud-label", "span#loudness-diff.loud-value", "span.loud-unit"]],
              ],
            ],
          ],
        ],
      ],
    ]);
    await page.close();
  });

  it("shows the exact texts and titles", async () => {
    const page = await panel();
    const texts = await page.evaluate(() => {
      const q = (s) => document.querySelector(s);
      const t = (s) => q(s).textContent;
      return {
        title: document.title,
        lang: document.documentElement.lang,
        wordmark: t(".wordmark"),
        prev: [t("#prev"), q("#prev").title],
        name: t("#preset-name"),
        next: [t("#next"), q("#next").title],
        meta: t(".header-meta"),
        power: [
          q("#power").title,
          [...q("#power svg").querySelectorAll("path")].map((p) => p.getAttribute("d")),
          q("#power svg").getAttribute("viewBox"),
        ],
        delta: [t("#delta-btn"), q("#delta-btn").title],
        readout: [q("#gr-readout").title, t(".gr-label"), t(".gr-value"), t(".gr-unit")],
        chips: [...document.querySelectorAll("#curve-row > *")].map((e) => e.textContent),
        stereo: [
          q("#stereo .stereo-modes").getAttribute("aria-label"),
          [...document.querySelectorAll("#stereo button")].map((e) => [e.textContent, e.title]),
          q("#stereo .stereo-side").title,
        ],
        os: [t("#os-toggle"), q("#os-toggle").title],
        knobs: [...document.querySelectorAll(".knob-unit")].map((k) => [
          k.id,
          k.querySelector(".knob-value").textContent,
          k.querySelector(".knob-label").textContent,
        ]),
        meters: [...document.querySelectorAll(".meter-label")].map((e) => e.textContent),
        footer: t("footer > span"),
        loudness: [
          q("#loudness").title,
          [...q("#loudness").querySelectorAll(".loud-label, .loud-unit")].map((e) => e.textContent),
        ],
        guard: [q("#guard").title, q("#guard").getAttribute("aria-pressed")],
        truePeak: [q("#true-peak").title, q("#true-peak").getAttribute("aria-pressed")],
        truePeaks: ["#meter-in-tp", "#meter-out-tp"].map((s) => q(s).title),
        presetTools: ["#preset-save", "#preset-delete", "#ab", "#ab-copy"].map((s) => [
          t(s),
          q(s).title,
          q(s).disabled,
        ]),
      };
    });
    assert.deepEqual(texts, {
      title: "Marvokin",
      lang: "en",
      wordmark: "MARVOKIN",
      prev: ["\u2039", "Previous preset"],
      name: "INIT",
      next: ["\u203A", "Next preset"],
      meta: "Stereo\u00A0\u00B7\u00A0V1.1",
      power: ["Bypass", ["M12 3v8", "M6.2 6.2a8 8 0 1 0 11.6 0"], "0 0 24 24"],
      delta: ["\u0394 DELTA", "Nur das Abgeschnittene hören"],
      readout: ["Peak gain reduction of the clipper", "GR", "0.0", "dB"],
      chips: ["Curve", "DEFAULT", "HARD", "TANH"],
      stereo: [
        "Stereo mode",
        [
          ["L/R", "Left/Right"],
          ["LINK", "Linked"],
          ["M/S", "Mid/Side"],
        ],
        "Side drive (mid/side)",
      ],
      os: ["Oversampling OFF", "Oversampling gegen Aliasing: Off / 4x / 8x"],
      knobs: [
        ["mix", "100%", "mix"],
        ["side", "0.0 dB", "side"],
        ["threshold", "100", "threshold"],
        ["drive", "0.0 dB", "drive"],
        ["output", "0.0 dB", "output"],
        ["monolow", "OFF", "mono low"],
      ],
      meters: ["In", "Out"],
      footer: "Olderwick",
      guard: ["Guard: no sample above the ceiling (inactive: oversampling is off)", "false"],
      truePeak: [
        "True peak: the output held at the ceiling in dBTP, between the samples too (adds 48 samples of latency, 68 in all)",
        "false",
      ],
      truePeaks: ["Input true peak in dBTP (click to reset)", "Output true peak in dBTP (click to reset)"],
      loudness: [
        "Short-term loudness (3 s) of input and output, and output minus input",
        ["In", "LUFS", "Out", "LUFS", "\u0394", "LU"],
      ],
      presetTools: [
        ["+", "Save preset", false],
        ["\u2212", "Delete preset", true],
        ["AB", "Settings A shown: switch to B", false],
        ["A\u2192B", "Copy A to B", false],
      ],
    });
    await page.close();
  });

  it("uses the four bundled fonts from hashed files under /assets/", async () => {
    const fonts = [];
    const page = await panel(undefined, (p) =>
      p.on("request", (r) => r.url().endsWith(".woff2") && fonts.push(new URL(r.url()).pathname)),
    );
    const used = await page.evaluate(() => ({
      body: getComputedStyle(document.body).fontFamily,
      label: getComputedStyle(document.querySelector(".knob-label")).fontFamily,
      loaded: [...document.fonts]
        .filter((f) => f.status === "loaded")
        .map((f) => `${f.family} ${f.weight}`)
        .sort(),
    }));
    assert.deepEqual(fonts.map((f) => f.replace(/-[0-9a-f]{8}\.woff2$/, "")).sort(), [
      "/assets/Archivo-400-latin",
      "/assets/SpaceGrotesk-500-latin",
      "/assets/SpaceMono-400-latin",
      "/assets/SpaceMono-700-latin",
    ]);
    assert.match(used.body, /^"?Archivo"?, sans-serif$/);
    assert.match(used.label, /^"?Space Mono"?, monospace$/);
    assert.ok(used.loaded.includes("Archivo 800"), used.loaded.join());
    assert.ok(used.loaded.includes("Space Mono 700"), used.loaded.join());
    await page.close();
  });
});

describe("knobs", () => {
  it("drags: drive from 0 up 22 px is +4.8 dB; moving back restores; fine drags are not rounded", async () => {
    const page = await panel();
    await dragKnob(page, "drive", 22);
    assert.equal(await valueText(page, "drive"), "+4.8 dB");
    assert.equal(await valueNow(page, "drive"), 4.8);

    await dragKnob(page, "output", 10);
    assert.equal(await valueNow(page, "output"), 1.09);

    await dragKnob(page, "output", 10, { shift: true });
    const fine = await valueNow(page, "output");
    assert.ok(Math.abs(fine - (1.09 + (10 / 900) * 24)) < 1e-9, String(fine));
    assert.notEqual(Math.round(fine * 100) / 100, fine);

    await dragKnob(page, "threshold", -400);
    assert.equal(await valueText(page, "threshold"), "1");
    await page.close();
  });

  it("wheel steps one increment per event, Shift a quarter; double-click restores the default", async () => {
    const page = await panel();
    await wheelKnob(page, "threshold", 100);
    assert.equal(await valueText(page, "threshold"), "99");
    await wheelKnob(page, "threshold", -3);
    assert.equal(await valueText(page, "threshold"), "100");
    await wheelKnob(page, "threshold", -100, { shift: true });
    assert.equal(await valueText(page, "threshold"), "100");

    await wheelKnob(page, "drive", -100);
    assert.equal(await valueNow(page, "drive"), 0.63);
    await wheelKnob(page, "drive", 100);
    await wheelKnob(page, "drive", 100);
    assert.equal(await valueText(page, "drive"), "\u22120.6 dB");

    await wheelKnob(page, "mix", 100);
    assert.equal(await valueText(page, "mix"), "98%");

    // A sideways wheel moves nothing, unless Shift turned a vertical wheel sideways.
    await wheelKnob(page, "output", 0, { deltaX: 100 });
    assert.equal(await valueNow(page, "output"), 0);
    await wheelKnob(page, "output", 0, { deltaX: 100, shift: true });
    assert.equal(await valueNow(page, "output"), -0.125);

    for (const key of ["drive", "mix"]) await page.locator(`#${key} svg`).dblclick();
    assert.deepEqual([await valueText(page, "drive"), await valueText(page, "mix")], ["0.0 dB", "100%"]);
    await page.close();
  });

  it("draws drive at 0 with the pointer at the top, no fill arc and the detent dot above the ring", async () => {
    const page = await panel();
    const drawing = await page.evaluate(() => {
      const svg = document.querySelector("#drive svg");
      const p = svg.querySelector(".pointer");
      return {
        fill: svg.querySelector(".fill").getAttribute("d"),
        pointer: ["x1", "y1", "x2", "y2"].map((a) => Number(p.getAttribute(a))),
        detent: [svg.querySelector(".detent").getAttribute("cx"), svg.querySelector(".detent").getAttribute("cy")],
        ticks: svg.querySelectorAll(".tick").length,
        gradients: [...document.querySelectorAll("radialGradient, linearGradient")].map((g) => g.id),
        fills: [...svg.querySelectorAll(".bezel, .face")].map((c) => c.getAttribute("fill")),
      };
    });
    assert.equal(drawing.fill, "");
    assert.ok(Math.abs(drawing.pointer[0] - 45) < 1e-9 && Math.abs(drawing.pointer[2] - 45) < 1e-9);
    assert.ok(drawing.pointer[3] < drawing.pointer[1]);
    assert.deepEqual(drawing.detent, ["45", "3"]);
    assert.equal(drawing.ticks, 25);
    assert.equal(new Set(drawing.gradients).size, 12);
    assert.deepEqual(drawing.fills, ["url(#face-drive-bezel)", "url(#face-drive-deep)"]);
    await page.close();
  });
});

describe("panel", () => {
  const presetState = (page) =>
    page.evaluate(() => ({
      name: document.getElementById("preset-name").textContent,
      knobs: Object.fromEntries(
        ["drive", "threshold", "output", "monolow", "mix"].map((k) => [
          k,
          Number(document.getElementById(k).getAttribute("aria-valuenow")),
        ]),
      ),
      chip: document.querySelector(".chip.on")?.textContent,
      os: [document.getElementById("os-toggle").textContent, document.getElementById("os-toggle").className],
    }));

  it("applies every preset to all of its controls, wrapping at both ends", async () => {
    const page = await panel();
    const expected = [
      [
        "808 GLUE",
        { drive: 6, threshold: 84, output: -1, monolow: 0.67, mix: 100 },
        "DEFAULT",
        ["Oversampling 8x", "on on8"],
      ],
      [
        "DRUMBUS",
        { drive: 3, threshold: 92, output: 0, monolow: 0, mix: 100 },
        "DEFAULT",
        ["Oversampling 8x", "on on8"],
      ],
      [
        "FL SOFT CLIP",
        { drive: 0, threshold: 100, output: 0, monolow: 0, mix: 100 },
        "DEFAULT",
        ["Oversampling OFF", ""],
      ],
      [
        "TAPE SOFT",
        { drive: 8, threshold: 51, output: -2, monolow: 0.6, mix: 100 },
        "TANH",
        ["Oversampling 8x", "on on8"],
      ],
      [
        "PARALLEL 808",
        { drive: 12, threshold: 64, output: 0, monolow: 0, mix: 45 },
        "DEFAULT",
        ["Oversampling 8x", "on on8"],
      ],
      ["INIT", { drive: 0, threshold: 100, output: 0, monolow: 0, mix: 100 }, "DEFAULT", ["Oversampling OFF", ""]],
    ];
    for (const [name, knobs, chip, os] of expected) {
      await page.click("#next");
      assert.deepEqual(await presetState(page), { name, knobs, chip, os });
      if (name === "808 GLUE") assert.equal(await valueText(page, "monolow"), "149 Hz");
    }
    await page.click("#prev");
    assert.deepEqual(await presetState(page), {
      name: "PARALLEL 808",
      knobs: expected[4][1],
      chip: "DEFAULT",
      os: ["Oversampling 8x", "on on8"],
    });
    await page.close();
  });

  const presetName = (page) => page.textContent("#preset-name");
  const nameBecomes = (page, text) =>
    page.waitForFunction((t) => document.getElementById("preset-name").textContent === t, text, { timeout: 5000 });

  it("saves the settings as a user preset, steps to it, marks changes, replaces and deletes it", async () => {
    const page = await panel();
    await page.click("#next");
    assert.equal(await presetName(page), "808 GLUE");
    await dragKnob(page, "drive", 40);
    const drive = await valueNow(page, "drive");
    assert.notEqual(drive, 6);
    assert.equal(await presetName(page), "808 GLUE *");

    await page.click("#preset-save");
    await page.keyboard.type("My Glue");
    await page.keyboard.press("Enter");
    await nameBecomes(page, "saved");
    await nameBecomes(page, "My Glue");
    assert.equal(await page.isDisabled("#preset-delete"), false);

    // After the last factory preset comes the user's; stepping to it applies its values.
    await page.click("#next");
    assert.equal(await presetName(page), "INIT");
    assert.equal(await valueNow(page, "drive"), 0);
    await page.click("#prev");
    await nameBecomes(page, "My Glue");
    assert.equal(await valueNow(page, "drive"), drive);
    assert.equal(await valueNow(page, "monolow"), 0.67);

    // Moving a value marks the name; moving it back removes the mark.
    await page.click(".chip >> text=HARD");
    await nameBecomes(page, "My Glue *");
    await page.click(".chip >> text=DEFAULT");
    await nameBecomes(page, "My Glue");

    // A name in use asks before it is replaced; a bad name gets a short message.
    await page.click(".chip >> text=TANH");
    await page.click("#preset-save");
    assert.equal(await page.inputValue("#preset-name-input"), "My Glue");
    await page.keyboard.press("Enter");
    await nameBecomes(page, "replace My Glue?");
    await page.click("#preset-confirm");
    await nameBecomes(page, "My Glue");
    await page.click("#preset-save");
    await page.fill("#preset-name-input", "a/b");
    await page.keyboard.press("Enter");
    await nameBecomes(page, 'the name cannot hold "/" or "\\"');

    await nameBecomes(page, "My Glue");
    await page.click("#preset-delete");
    await nameBecomes(page, "delete My Glue?");
    await page.click("#preset-confirm");
    await nameBecomes(page, "deleted");
    await page.click("#next");
    assert.equal(await presetName(page), "INIT");
    await page.click("#prev");
    assert.equal(await presetName(page), "PARALLEL 808");
    await page.close();
  });

  it("keeps the guard in a user preset and marks a change of it", async () => {
    const page = await panel();
    await page.click("#guard");
    await page.click("#preset-save");
    await page.keyboard.type("Guarded");
    await page.keyboard.press("Enter");
    await nameBecomes(page, "Guarded");
    await page.click("#guard");
    await nameBecomes(page, "Guarded *");
    await page.click("#next"); // INIT holds no guard setting and leaves it off
    await page.click("#prev");
    await nameBecomes(page, "Guarded");
    assert.equal(await page.getAttribute("#guard", "aria-pressed"), "true");
    await page.close();
  });

  it("keeps the stereo mode and the side drive in a user preset", async () => {
    const page = await panel();
    await page.click("#stereo button >> text=M/S");
    await page.focus("#side");
    await page.keyboard.press("End");
    await page.click("#preset-save");
    await page.keyboard.type("Wide");
    await page.keyboard.press("Enter");
    await nameBecomes(page, "Wide");
    await page.click("#stereo button >> text=L/R");
    await nameBecomes(page, "Wide *");
    await page.click("#next"); // INIT holds no stereo mode and leaves it as it is
    await page.click("#prev");
    await nameBecomes(page, "Wide");
    assert.equal(await page.textContent("#stereo button.on"), "M/S");
    assert.equal(await page.textContent("#side .knob-value"), "+12.0 dB");
    await page.close();
  });

  it("switches between the A and B settings and copies one to the other", async () => {
    const page = await panel();
    await page.click("#next"); // 808 GLUE in A
    await page.click("#ab");
    assert.equal(await page.textContent("#ab .on"), "B");
    assert.equal(await presetName(page), "808 GLUE");
    await page.click("#next"); // DRUMBUS in B
    await page.click(".chip >> text=HARD");
    await page.click("#power");

    await page.click("#ab");
    assert.equal(await page.textContent("#ab .on"), "A");
    assert.equal(await presetName(page), "808 GLUE");
    assert.equal(await valueNow(page, "drive"), 6);
    assert.equal(await page.getAttribute("#plugin", "class"), null, "A was not bypassed");

    await page.click("#ab");
    assert.equal(await presetName(page), "DRUMBUS *");
    assert.equal(await valueNow(page, "drive"), 3);
    assert.equal(await page.textContent(".chip.on"), "HARD");
    assert.equal(await page.getAttribute("#plugin", "class"), "bypassed");

    assert.equal(await page.textContent("#ab-copy"), "B\u2192A");
    await page.click("#ab-copy");
    await nameBecomes(page, "B copied to A");
    await page.click("#ab");
    assert.equal(await valueNow(page, "drive"), 3);
    assert.equal(await page.textContent(".chip.on"), "HARD");
    await page.close();
  });

  it("marks the chosen curve chip and cycles the oversampling button", async () => {
    const page = await panel();
    const chips = () => page.$$eval("#curve-row .chip", (els) => els.map((e) => e.className));
    await page.click(".chip >> text=HARD");
    assert.deepEqual(await chips(), ["chip", "chip on", "chip"]);
    await page.click(".chip >> text=TANH");
    assert.deepEqual(await chips(), ["chip", "chip", "chip on"]);

    const seen = [];
    for (let i = 0; i < 4; i++) {
      seen.push(await page.$eval("#os-toggle", (e) => [e.textContent, e.className]));
      await page.click("#os-toggle");
    }
    assert.deepEqual(seen, [
      ["Oversampling OFF", ""],
      ["Oversampling 4x", "on"],
      ["Oversampling 8x", "on on8"],
      ["Oversampling OFF", ""],
    ]);
    await page.close();
  });

  it("toggles delta and bypass; bypass dims only the main area and releases the readout", async () => {
    const page = await panel();
    await page.click("#next");
    await page.click("#next"); // DRUMBUS: drive 3, threshold 92 reduce in the preview
    await page.waitForFunction(() => document.getElementById("gr-readout").classList.contains("on"));

    await page.click("#delta-btn");
    assert.equal(await page.getAttribute("#delta-btn", "class"), "on");
    assert.equal(await page.locator("#scope path").count(), 2);
    await page.click("#power");
    assert.equal(await page.getAttribute("#plugin", "class"), "bypassed");
    await page.waitForFunction(() => getComputedStyle(document.querySelector("main")).opacity === "0.35");
    const opacities = await page.evaluate(() =>
      ["header", "footer"].map((s) => getComputedStyle(document.querySelector(s)).opacity),
    );
    assert.deepEqual(opacities, ["1", "1"]);
    await page.waitForFunction(() => !document.getElementById("gr-readout").classList.contains("on"));

    await dragKnob(page, "drive", 22);
    assert.equal(await valueText(page, "drive"), "+7.8 dB", "controls stay operable while bypassed");

    await page.click("#power");
    await page.click("#delta-btn");
    assert.equal(await page.getAttribute("#plugin", "class"), null);
    assert.equal(await page.getAttribute("#delta-btn", "class"), null);
    assert.equal(await page.locator("#scope path").count(), 1);
    await page.close();
  });

  it("animates the scope dots, the readout and both meters", async () => {
    const page = await panel();
    for (let i = 0; i < 5; i++) await page.click("#prev"); // DRUMBUS
    const sample = () =>
      page.evaluate(() => {
        const c = document.querySelectorAll("#scope circle");
        return {
          dot: [c[0].getAttribute("cx"), c[0].getAttribute("cy")],
          mirror: [c[1].getAttribute("cx"), c[1].getAttribute("cy")],
          inBar: document.querySelector("#meter-in .bar").style.height,
          outBar: document.querySelector("#meter-out .bar").style.height,
          peak: document.querySelector("#meter-in .peak").style.bottom,
          gr: document.querySelector(".gr-value").textContent,
        };
      });
    await pageIdle(page, 300);
    const a = await sample();
    const b = await waitFor(
      async () => {
        const s = await sample();
        const moved =
          JSON.stringify(s.dot) !== JSON.stringify(a.dot) &&
          JSON.stringify(s.mirror) !== JSON.stringify(a.mirror) &&
          s.inBar !== a.inBar;
        return moved && /^\u2212\d+\.\d$/.test(s.gr) ? s : null;
      },
      { what: "the dots, the meter and the readout moving" },
    );
    assert.notDeepEqual(a.dot, b.dot);
    assert.notDeepEqual(a.mirror, b.mirror);
    assert.notEqual(a.inBar, b.inBar);
    for (const s of [a.inBar, a.outBar, a.peak]) assert.match(s, /^\d+(\.\d)?%$/);
    assert.match(b.gr, /^\u2212\d+\.\d$/);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("simulates loudness: plausible short-term readings, the difference follows drive and bypass", async () => {
    const page = await panel();
    const read = () =>
      page.evaluate(() =>
        ["#loudness-in", "#loudness-out", "#loudness-diff"].map((s) =>
          Number(document.querySelector(s).textContent.replace("\u2212", "-").replace("\u00B1", "")),
        ),
      );
    // The readout refreshes on a timer of its own: each reading is waited for, however late a busy
    // machine runs it, and then checked in full.
    const [inLufs, outLufs, diff] = await waitFor(async () => {
      const r = await read();
      return r.every(Number.isFinite) && r[0] > -24 && r[0] < -12 && r;
    });
    assert.ok(inLufs > -24 && inLufs < -12, `in ${inLufs}`);
    assert.ok(Math.abs(outLufs - inLufs - diff) <= 0.11, `${outLufs} - ${inLufs} = ${diff}`);

    await dragKnob(page, "drive", 22); // +4.8 dB
    const [, , driven] = await waitFor(async () => {
      const r = await read();
      return r[2] > 1 && r;
    });
    assert.ok(driven > 1 && driven <= 4.9, `driven ${driven}`);

    await page.click("#power");
    await waitFor(async () => (await read())[2] === 0);
    assert.deepEqual((await read())[2], 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("opens no context menu on a right click", async () => {
    const page = await panel();
    await page.evaluate(() => {
      window.menuPrevented = [];
      window.addEventListener("contextmenu", (e) => window.menuPrevented.push(e.defaultPrevented));
    });
    await page.mouse.click(150, 150, { button: "right" });
    await page.mouse.click(600, 370, { button: "right" });
    assert.deepEqual(await page.evaluate(() => window.menuPrevented), [true, true]);
    await page.close();
  });
});

describe("scaling and layout", () => {
  const panelBox = (page) =>
    page.evaluate(() => {
      const r = document.getElementById("plugin").getBoundingClientRect();
      return [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 100) / 100);
    });

  it("fits the panel into windows of several sizes and follows a resize", async () => {
    const page = await panel({ width: 620, height: 380 });
    for (const [w, h, box] of [
      [620, 380, [0, 0, 620, 380]],
      [1240, 380, [310, 0, 620, 380]],
      [310, 380, [0, 95, 310, 190]],
      [1240, 760, [0, 0, 1240, 760]],
      [1000, 1000, [0, 193.55, 1000, 612.9]],
    ]) {
      await page.setViewportSize({ width: w, height: h });
      await page.waitForFunction(
        (w) => getComputedStyle(document.documentElement).getPropertyValue("--ui-scale") !== "" && innerWidth === w,
        w,
      );
      await page.waitForFunction(() => new Promise((r) => requestAnimationFrame(() => r(true))));
      assert.deepEqual(await panelBox(page), box, `${w}x${h}`);
    }
    const bodyColour = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bodyColour, "rgb(10, 9, 8)");
    await page.close();
  });

  const regions = [
    "header",
    "main",
    "footer",
    "#scope-wrap",
    ".chip-rows",
    ".knob-col",
    ".stack",
    ".meter-unit",
    "#threshold",
    "#drive",
    "#output",
    "#monolow",
    "#os-toggle",
    "#mix",
    "#power",
    ".preset",
  ];
  const boxes = (page) =>
    page.evaluate(
      (sels) =>
        Object.fromEntries(
          sels.map((s) => {
            const r = document.querySelector(s).getBoundingClientRect();
            return [s, { x: r.x, y: r.y, r: r.right, b: r.bottom }];
          }),
        ),
      regions,
    );

  it("lays out the main regions inside the panel without overlap, and scales them as one", async () => {
    const page = await panel({ width: 620, height: 380 });
    const b = await boxes(page);
    for (const s of regions) {
      assert.ok(
        b[s].x >= 0 && b[s].y >= 0 && b[s].r <= 620 && b[s].b <= 380,
        `${s} inside the panel: ${JSON.stringify(b[s])}`,
      );
    }
    assert.ok(b.header.b <= b.main.y && b.main.b <= b.footer.y, "header, main and footer are stacked");
    const columns = ["#scope-wrap", ".knob-col", ".stack", ".meter-unit"];
    for (let i = 1; i < columns.length; i++)
      assert.ok(b[columns[i - 1]].r <= b[columns[i]].x, `${columns[i - 1]} left of ${columns[i]}`);
    for (const s of ["#scope-wrap", ".chip-rows", ".knob-col", ".stack", ".meter-unit"]) {
      assert.ok(b[s].y >= b.main.y && b[s].b <= b.main.b, `${s} inside main vertically`);
    }
    assert.ok(
      b["#threshold"].b <= b["#drive"].y && b["#output"].b <= b["#monolow"].y && b["#monolow"].b <= b["#os-toggle"].y,
    );
    assert.ok(b["#scope-wrap"].b <= b[".chip-rows"].y);
    assert.equal(Math.round(b["#scope-wrap"].r - b["#scope-wrap"].x), 288);

    await page.setViewportSize({ width: 1240, height: 760 });
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue("--ui-scale") === "2");
    await page.waitForFunction(() => new Promise((r) => requestAnimationFrame(() => r(true))));
    const scaled = await boxes(page);
    for (const s of regions) {
      for (const k of ["x", "y", "r", "b"]) assert.ok(Math.abs(scaled[s][k] - 2 * b[s][k]) < 0.5, `${s}.${k} doubled`);
    }
    await page.close();
  });

  it("places the mono-low knob 22 px lower than the stack's gap alone would", async () => {
    const page = await panel();
    const gap = await page.evaluate(() => {
      const out = document.getElementById("output").getBoundingClientRect();
      const mono = document.getElementById("monolow").getBoundingClientRect();
      return mono.y - out.bottom;
    });
    assert.ok(Math.abs(gap - 32) < 0.01, String(gap));
    await page.close();
  });
});
