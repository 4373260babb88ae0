// The built page in Chromium inside a stand-in of the plug-in's bridge: values travel as relay
// events, levels arrive as "levels" events.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { pageIdle, panelHarness, waitFor } from "./harness.mjs";
import { defaultParams, standInScript } from "./standin.mjs";

const { panel } = panelHarness();

async function pluginPage(params = defaultParams()) {
  const content = await standInScript(params);
  const page = await panel(undefined, (p) => p.addInitScript({ content }));
  // The initial update has arrived once every relay has answered.
  await page.waitForFunction(() => document.querySelector("#mix .knob-value")?.textContent !== "0%");
  return page;
}

const valueText = (page, key) => page.locator(`#${key} .knob-value`).textContent();
const sentValues = (page, from) =>
  page.evaluate(
    (n) =>
      window.standIn.log
        .slice(n)
        .filter((m) => m.eventType === "valueChanged")
        .map((m) => [m.eventId, m.value]),
    from,
  );
const logLength = (page) => page.evaluate(() => window.standIn.log.length);
// Everything the page does in answer to an action (and the stand-in's answers, sent as tasks)
// has run once it has drawn two more frames.
const settle = (page) => pageIdle(page);

describe("start-up", () => {
  it("asks every relay for its state and shows what the plug-in holds", async () => {
    const params = defaultParams();
    Object.assign(params.sliders.drive_db, { value: 3.5 });
    Object.assign(params.sliders.threshold_steps, { value: 90 });
    Object.assign(params.sliders.curve, { value: 2 });
    Object.assign(params.sliders.oversampling, { value: 1 });
    Object.assign(params.sliders.output_db, { value: -1.5 });
    Object.assign(params.sliders.mono_low, { value: 0.5 });
    Object.assign(params.sliders.mix, { value: 80 });
    Object.assign(params.sliders.stereo_mode, { value: 2 });
    Object.assign(params.sliders.side_drive_db, { value: -3 });
    params.toggles.delta.value = true;
    const page = await pluginPage(params);
    await settle(page);

    const requests = await page.evaluate(() =>
      window.standIn.log.filter((m) => m.eventType === "requestInitialUpdate").map((m) => m.eventId),
    );
    assert.deepEqual(requests, [
      "__juce__sliderdrive_db",
      "__juce__sliderthreshold_steps",
      "__juce__slidercurve",
      "__juce__slideroversampling",
      "__juce__slideroutput_db",
      "__juce__slidermono_low",
      "__juce__slidermix",
      "__juce__sliderstereo_mode",
      "__juce__sliderside_drive_db",
      "__juce__toggledelta",
      "__juce__togglebypass",
      "__juce__toggleguard",
      "__juce__toggletrue_peak",
    ]);
    const shown = await page.evaluate(() => ({
      knobs: [...document.querySelectorAll(".knob-unit")].map((k) => k.querySelector(".knob-value").textContent),
      chip: document.querySelector(".chip.on").textContent,
      stereo: document.querySelector("#stereo button.on").textContent,
      os: document.getElementById("os-toggle").textContent,
      delta: document.getElementById("delta-btn").className,
      preset: document.getElementById("preset-name").textContent,
    }));
    assert.deepEqual(shown, {
      knobs: ["80%", "\u22123.0 dB", "90", "+3.5 dB", "\u22121.5 dB", "89 Hz"],
      chip: "TANH",
      stereo: "M/S",
      os: "Oversampling 4x",
      delta: "on",
      preset: "INIT *", // no preset applied yet, and the values are not INIT's
    });
    assert.deepEqual(await sentValues(page, 0), [], "nothing is sent at start");
    await page.close();
  });
});

describe("controls to the plug-in", () => {
  it("a drag sends the normalised value inside one gesture", async () => {
    const page = await pluginPage();
    const from = await logLength(page);
    const box = await page.locator("#drive svg").boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 11);
    await page.mouse.move(x, y - 22);
    await page.mouse.up();
    await settle(page);

    const drive = (await page.evaluate((n) => window.standIn.log.slice(n), from)).filter(
      (m) => m.eventId === "__juce__sliderdrive_db",
    );
    assert.deepEqual(
      drive.map((m) => m.eventType),
      ["sliderDragStarted", "valueChanged", "valueChanged", "sliderDragEnded"],
    );
    const [, half, full] = drive.map((m) => m.value);
    assert.ok(Math.abs((half + 6) / 30 - 0.28) < 1e-9, `11 px ${half}`);
    assert.ok(Math.abs((full + 6) / 30 - 0.36) < 1e-9, `22 px ${full}`);
    assert.equal(await valueText(page, "drive"), "+4.8 dB");
    assert.ok(Math.abs((await page.evaluate(() => window.standIn.params.sliders.drive_db.value)) - 4.8) < 1e-9);

    // A release without a press on the knob still ends a gesture, so none is left open.
    const upFrom = await logLength(page);
    await page.dispatchEvent("#output", "pointerup", { pointerId: 7, isPrimary: true });
    assert.deepEqual(await page.evaluate((n) => window.standIn.log.slice(n), upFrom), [
      { eventId: "__juce__slideroutput_db", eventType: "sliderDragEnded" },
    ]);

    const monoFrom = await logLength(page);
    await page.locator("#monolow svg").hover();
    await page.mouse.wheel(0, -100);
    await settle(page);
    assert.deepEqual(
      (await sentValues(page, monoFrom)).map(([id, v]) => [id, Math.round(v * 1e9) / 1e9]),
      [["__juce__slidermono_low", 0.02]],
    );
    await page.close();
  });

  it("steps presets by sending every value of the preset", async () => {
    const page = await pluginPage();
    const from = await logLength(page);
    await page.click("#next");
    await settle(page);
    const sent = (await sentValues(page, from)).map(([id, v]) => [
      id.replace("__juce__slider", ""),
      Math.round(v * 1e9) / 1e9,
    ]);
    assert.deepEqual(sent, [
      ["drive_db", 6],
      ["threshold_steps", 84],
      ["output_db", -1],
      ["mono_low", 0.67],
      ["mix", 100],
      ["curve", 0],
      ["oversampling", 2],
    ]);
    assert.equal(await page.textContent("#os-toggle"), "Oversampling 8x");
    assert.equal(await valueText(page, "monolow"), "149 Hz");

    const back = await logLength(page);
    await page.click("#prev");
    await page.click("#prev");
    await settle(page);
    assert.equal(await page.textContent("#preset-name"), "PARALLEL 808");
    const last = (await sentValues(page, back))
      .slice(-7)
      .map(([id, v]) => [id.replace("__juce__slider", ""), Math.round(v * 1e9) / 1e9]);
    assert.deepEqual(last, [
      ["drive_db", 12],
      ["threshold_steps", 64],
      ["output_db", 0],
      ["mono_low", 0],
      ["mix", 45],
      ["curve", 0],
      ["oversampling", 2],
    ]);
    await page.close();
  });

  it("buttons and chips set the toggles and choices", async () => {
    const page = await pluginPage();
    const from = await logLength(page);
    await page.click("#power");
    await page.waitForSelector("#plugin.bypassed");
    await page.click("#delta-btn");
    await page.waitForSelector("#delta-btn.on");
    await page.click(".chip >> text=HARD");
    await page.waitForSelector(".chip.on >> text=HARD");
    await page.click("#os-toggle");
    await page.waitForSelector("#os-toggle.on");
    await page.click("#power");
    await page.waitForSelector("#plugin:not(.bypassed)");
    assert.deepEqual(await sentValues(page, from), [
      ["__juce__togglebypass", true],
      ["__juce__toggledelta", true],
      ["__juce__slidercurve", 1],
      ["__juce__slideroversampling", 1],
      ["__juce__togglebypass", false],
    ]);
    await page.close();
  });
});

describe("typed values, keys, the output link and the readouts in the plug-in", () => {
  const relayLog = (page, from, id) =>
    page.evaluate(
      ([n, eventId]) =>
        window.standIn.log
          .slice(n)
          .filter((m) => m.eventId === eventId)
          .map((m) => (m.eventType === "valueChanged" ? Math.round(m.value * 1e9) / 1e9 : m.eventType)),
      [from, id],
    );

  it("a typed value and a key press each reach the relay inside one gesture", async () => {
    const page = await pluginPage();
    const from = await logLength(page);
    await page.focus("#threshold");
    await page.keyboard.press("Enter");
    await page.locator("#threshold .knob-field input").fill("-3.7 dBFS");
    await page.keyboard.press("Enter");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("x"); // not a knob key: nothing is sent
    await settle(page);
    assert.deepEqual(await relayLog(page, from, "__juce__sliderthreshold_steps"), [
      "sliderDragStarted",
      84,
      "sliderDragEnded",
      "sliderDragStarted",
      85,
      "sliderDragEnded",
    ]);
    assert.equal(await page.evaluate(() => window.standIn.params.sliders.threshold_steps.value), 85);
    assert.equal(await page.textContent("#ceiling-db .knob-aside-text"), "\u22123.6 dBFS");
    await page.close();
  });

  it("the stereo mode takes clicks, keys and a typed name, each inside one gesture", async () => {
    const page = await pluginPage();
    const from = await logLength(page);
    const checked = () => page.evaluate(() => document.activeElement?.getAttribute("aria-checked") === "true");
    assert.equal(await page.getAttribute("#stereo .stereo-side", "class"), "stereo-side idle");
    await page.click("#stereo button >> text=M/S");
    await page.waitForSelector("#stereo button.on >> text=M/S");
    assert.equal(await page.getAttribute("#stereo .stereo-side", "class"), "stereo-side");
    await page.keyboard.press("ArrowRight"); // wraps round to left/right
    assert.ok(await checked(), "the chosen chip takes the keyboard");
    await page.keyboard.press("End");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Delete");
    await page.keyboard.press("x"); // not a key of the group: nothing is sent
    await page.keyboard.press("Enter");
    await page.locator("#stereo .knob-field input").fill("wide");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#stereo .knob-refused");
    await page.locator("#stereo .knob-field input").fill(" MID/SIDE ");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#stereo button.on >> text=M/S");
    assert.ok(await checked(), "the keyboard is back on the chosen chip");
    await settle(page);
    const gesture = (v) => ["sliderDragStarted", v, "sliderDragEnded"];
    assert.deepEqual(await relayLog(page, from, "__juce__sliderstereo_mode"), [
      ...gesture(2),
      ...gesture(0),
      ...gesture(2),
      ...gesture(1),
      ...gesture(0),
      ...gesture(2),
    ]);
    assert.equal(await page.evaluate(() => window.standIn.params.sliders.stereo_mode.value), 2);
    await page.close();
  });

  it("starts with the stored link, stores a change, and moves output inside the drive's gesture", async () => {
    const params = defaultParams();
    params.state.outputLink = true;
    const page = await pluginPage(params);
    assert.equal(await page.getAttribute("#link", "class"), "on");

    const from = await logLength(page);
    await page.focus("#drive");
    await page.keyboard.press("End");
    await settle(page);
    const log = await page.evaluate((n) => window.standIn.log.slice(n), from);
    assert.deepEqual(
      log.map((m) => [m.eventId.replace(/__juce__slider/, ""), m.eventType, m.value]),
      [
        ["drive_db", "sliderDragStarted", undefined],
        ["output_db", "sliderDragStarted", undefined],
        ["drive_db", "valueChanged", 24],
        ["output_db", "valueChanged", -12],
        ["drive_db", "sliderDragEnded", undefined],
        ["output_db", "sliderDragEnded", undefined],
      ],
    );
    assert.equal(await valueText(page, "output"), "\u221212.0 dB");

    await page.click("#link");
    await settle(page);
    assert.equal(await page.getAttribute("#link", "class"), null);
    assert.equal(await page.evaluate(() => window.standIn.params.state.outputLink), false);
    await page.close();
  });
  for (const [startup, asks] of [
    [{ outputLink: true }, false],
    [{}, true],
    [{ outputLink: "on" }, true],
  ]) {
    it(`shows the stored link from the start-up data ${JSON.stringify(startup)}, asking only without it`, async () => {
      const params = defaultParams();
      params.state.outputLink = true;
      params.startup = startup;
      const page = await pluginPage(params);
      assert.equal(await page.getAttribute("#link", "class"), "on");
      const calls = await page.evaluate(() =>
        window.standIn.log.filter((m) => m.eventId === "__juce__invoke").map((m) => m.name),
      );
      assert.deepEqual(calls, asks ? ["getOutputLink"] : []);
      await page.close();
    });
  }

  it("levels events set the held peaks, the clip light and the gain-reduction history", async () => {
    const page = await pluginPage();
    const state = () =>
      page.evaluate(() => ({
        peaks: [
          document.getElementById("meter-in-peak").textContent,
          document.getElementById("meter-out-peak").textContent,
        ],
        clip: document.getElementById("clip").classList.contains("on"),
        deepest: Math.max(
          ...document
            .querySelector("#gr-history polygon")
            .getAttribute("points")
            .trim()
            .split(" ")
            .map((p) => Number(p.split(",")[1])),
        ),
      }));
    await page.evaluate(() => window.standIn.levels({ in: 0.5, out: 1.2, gr: -6 }));
    await page.waitForFunction(() => document.getElementById("clip").classList.contains("on"));
    await page.evaluate(() => window.standIn.levels({ in: 0.25, out: 0.1, gr: 0 }));
    await settle(page);
    assert.deepEqual(await state(), { peaks: ["\u22126.0", "+1.6"], clip: true, deepest: 15 });
    await page.click("#clip");
    await page.click("#meter-in-peak");
    await page.evaluate(() => window.standIn.levels({ in: 0, out: 0, gr: 0 }));
    await settle(page);
    const after = await state();
    assert.deepEqual([after.peaks[0], after.clip], ["\u2212\u221E", false]);
    await page.close();
  });
  it("levels events set the held true peaks, the toggle sets the ceiling, a click resets a readout", async () => {
    const page = await pluginPage();
    const readouts = () =>
      page.evaluate(() => ["meter-in-tp", "meter-out-tp"].map((id) => document.getElementById(id).textContent));
    await page.evaluate(() => window.standIn.levels({ in: 0.4, out: 0.9, gr: 0, inTp: 0.5, outTp: 1.1 }));
    await page.evaluate(() => window.standIn.levels({ in: 0.2, out: 0.3, gr: 0, inTp: 0.25, outTp: 0.3 }));
    await page.waitForFunction(() => document.getElementById("meter-out-tp").textContent === "+0.8");
    assert.deepEqual(await readouts(), ["\u22126.0", "+0.8"]);
    await page.click("#meter-out-tp");
    await page.evaluate(() => window.standIn.levels({ in: 0, out: 0, gr: 0, inTp: 0, outTp: 0.25 }));
    await page.waitForFunction(() => document.getElementById("meter-out-tp").textContent === "\u221212.0");
    assert.equal((await readouts())[0], "\u22126.0");

    const from = await logLength(page);
    await page.click("#true-peak");
    await page.waitForSelector("#true-peak.on");
    assert.deepEqual(await sentValues(page, from), [["__juce__toggletrue_peak", true]]);
    await page.close();
  });
});

describe("plug-in to the page", () => {
  it("a value change from the plug-in redraws the controls", async () => {
    const page = await pluginPage();
    const drawing = () =>
      page.evaluate(() => ({
        fill: document.querySelector("#drive .fill").getAttribute("d"),
        pointerX: Number(document.querySelector("#drive .pointer").getAttribute("x2")),
      }));
    assert.equal((await drawing()).fill, "");

    await page.evaluate(() => {
      window.standIn.setSlider("drive_db", -1.5);
      window.standIn.setSlider("threshold_steps", 64);
      window.standIn.setSlider("curve", 1);
      window.standIn.setSlider("oversampling", 2);
      window.standIn.setToggle("bypass", true);
    });
    await page.waitForSelector("#plugin.bypassed");
    assert.equal(await valueText(page, "drive"), "\u22121.5 dB");
    const after = await drawing();
    assert.notEqual(after.fill, "");
    assert.ok(after.pointerX < 45, "pointer turned left of the top");
    assert.equal(await valueText(page, "threshold"), "64");
    const thresholdLines = await page.$$eval("#scope line", (ls) =>
      ls.filter((l) => l.getAttribute("stroke") === "rgba(0,253,220,0.15)").map((l) => Number(l.getAttribute("x1"))),
    );
    assert.deepEqual(
      thresholdLines.map((x) => Math.round(x * 100) / 100),
      [174.45, 113.55],
    );
    assert.equal(await page.textContent(".chip.on"), "HARD");
    assert.equal(await page.getAttribute("#os-toggle", "class"), "on on8");
    await page.close();
  });

  it("levels events drive the meters, the readout and the operating point", async () => {
    const page = await pluginPage();
    const state = () =>
      page.evaluate(() => {
        const dots = document.querySelectorAll("#scope circle");
        return {
          inBar: parseFloat(document.querySelector("#meter-in .bar").style.height),
          outBar: parseFloat(document.querySelector("#meter-out .bar").style.height),
          inPeak: parseFloat(document.querySelector("#meter-in .peak").style.bottom),
          dot: Number(dots[0].getAttribute("cx")),
          mirror: Number(dots[1].getAttribute("cx")),
          gr: document.querySelector(".gr-value").textContent,
          shown: document.getElementById("gr-readout").classList.contains("on"),
        };
      });

    const stream = (payload) =>
      page.evaluate((p) => {
        clearInterval(window.levelTimer);
        window.levelTimer = setInterval(() => window.standIn.levels(p), 33);
      }, payload);

    const quiet = await state();
    assert.deepEqual([quiet.inBar, quiet.outBar, quiet.gr, quiet.shown], [0, 0, "0.0", false]);

    // The bars follow their levels over a few frames; a loaded machine draws few of them.
    await stream({ in: 0.5, out: 0.25, gr: -3 });
    const loud = await waitFor(
      async () => {
        const s = await state();
        const settled = Math.abs(s.dot - 174.45) < 1 && Math.abs(s.mirror - 113.55) < 1;
        return s.inBar > 45 && s.outBar > 22 && s.gr === "\u22123.0" && s.shown && settled ? s : null;
      },
      { what: "the meters, the readout and the operating point following the levels" },
    );
    assert.ok(loud.inBar > 45 && loud.inBar <= 50, `in ${loud.inBar}`);
    assert.ok(loud.outBar > 22 && loud.outBar <= 25, `out ${loud.outBar}`);
    assert.equal(loud.gr, "\u22123.0");
    assert.equal(loud.shown, true);
    assert.ok(Math.abs(loud.dot - 174.45) < 1, `dot at ${loud.dot}`);
    assert.ok(Math.abs(loud.mirror - 113.55) < 1, `mirror at ${loud.mirror}`);

    // Only "in", far above full scale, with the drive at its top: the output falls, the
    // reduction releases, the operating point stops at the end of the input axis.
    await page.evaluate(() => window.standIn.setSlider("drive_db", 24));
    await stream({ in: 1.7 });
    const clipped = await waitFor(
      async () => {
        const s = await state();
        return s.inBar === 100 && s.inPeak === 100 && s.outBar < 1 && !s.shown && Math.abs(s.dot - 278) < 1e-9
          ? s
          : null;
      },
      { what: "the output falling and the reduction releasing" },
    );
    assert.deepEqual([clipped.inBar, clipped.inPeak], [100, 100]);
    assert.ok(clipped.outBar < 1, `out ${clipped.outBar}`);
    assert.equal(clipped.shown, false);
    assert.ok(Math.abs(clipped.dot - 278) < 1e-9, "operating point capped at the right end");

    await page.evaluate(() => clearInterval(window.levelTimer));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("levels events carry the short-term loudness shown in the footer, with out minus in", async () => {
    const page = await pluginPage();
    const texts = () =>
      page.evaluate(() =>
        ["#loudness-in", "#loudness-out", "#loudness-diff"].map((s) => document.querySelector(s).textContent),
      );
    assert.deepEqual(await texts(), ["\u2013", "\u2013", "\u2013"]);

    await page.evaluate(() =>
      window.standIn.levels({
        in: 0.5,
        out: 0.7,
        gr: -2,
        inLufsS: -18.44,
        outLufsS: -14.1,
        inLufsM: -17,
        outLufsM: -13,
      }),
    );
    // The readout refreshes on a timer of its own: wait for it, however late a busy machine runs it.
    const shows = (expected) =>
      waitFor(async () => JSON.stringify(await texts()) === JSON.stringify(expected), {
        what: `the readout showing ${expected}`,
      });
    await shows(["\u221218.4", "\u221214.1", "+4.3"]);
    assert.deepEqual(await texts(), ["\u221218.4", "\u221214.1", "+4.3"]);

    // Silence at the input reads as no loudness, not as a number.
    await page.evaluate(() => window.standIn.levels({ inLufsS: -70, outLufsS: -70 }));
    await shows(["\u2013", "\u2013", "\u2013"]);
    assert.deepEqual(await texts(), ["\u2013", "\u2013", "\u2013"]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
