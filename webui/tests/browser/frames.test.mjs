// The live displays draw only when what they show changes: at rest they ask for no animation
// frames at all, with a signal their frames follow the "levels" events (not the screen's
// refresh), each area of the panel in frames of its own; after it they come to rest at that rate
// when the plug-in sends nothing more, and a page whose editor has closed asks for none.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { panelHarness } from "./harness.mjs";
import { defaultParams, standInScript } from "./standin.mjs";

const { panel } = panelHarness();

/** What the plug-in sends 30 times a second while nothing plays: the loudness meters' floor. */
const SILENCE = { in: 0, out: 0, gr: 0, inTp: 0, outTp: 0, inLufsM: -70, inLufsS: -70, outLufsM: -70, outLufsS: -70 };

/** Runs in the page before its script: counts the requests for an animation frame, and sends
    "levels" events through the stand-in as the plug-in's editor does, every 33 ms. */
function instrument() {
  const request = window.requestAnimationFrame.bind(window);
  window.frameRequests = 0;
  window.lastFrameRequest = performance.now();
  window.requestAnimationFrame = (callback) => {
    window.frameRequests++;
    window.lastFrameRequest = performance.now();
    return request(callback);
  };

  /** The areas of the panel that each batch of changes to the page touched: the displays change
      the page only in their frames, so a batch is what one frame drew. */
  window.batches = [];
  const area = (node) => {
    const element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
    if (element?.closest("#scope-wrap")) return "scope";
    if (element?.closest(".meter-unit, #loudness")) return "edge";
    return "elsewhere";
  };
  document.addEventListener("DOMContentLoaded", () =>
    new MutationObserver((records) => {
      window.batches.push([...new Set(records.map((record) => area(record.target)))].sort());
    }).observe(document.body, { subtree: true, attributes: true, characterData: true, childList: true }),
  );

  /** Sends `count` events (each `payload(i)`), then settles with the frames requested meanwhile. */
  window.stream = (payload, count) =>
    new Promise((resolve) => {
      const before = window.frameRequests;
      let sent = 0;
      const timer = setInterval(() => {
        window.standIn.levels(payload(sent));
        if (++sent < count) return;
        clearInterval(timer);
        // After the stand-in's own delivery of the last one.
        setTimeout(() => resolve(window.frameRequests - before), 0);
      }, 33);
    });

  /** Settles once no frame has been asked for in `quietMs` (failing after `mostMs`), with the
      frames asked for and the time from the call to the last of them. */
  window.quiet = (quietMs, mostMs) =>
    new Promise((resolve, reject) => {
      const start = performance.now();
      const before = window.frameRequests;
      const timer = setInterval(() => {
        const now = performance.now();
        if (now - window.lastFrameRequest >= quietMs) {
          clearInterval(timer);
          resolve({ frames: window.frameRequests - before, ms: Math.max(0, window.lastFrameRequest - start) });
        } else if (now - start > mostMs) {
          clearInterval(timer);
          reject(new Error(`still asking for frames after ${mostMs} ms`));
        }
      }, 50);
    });
}

async function pluginPage() {
  const content = await standInScript(defaultParams());
  const page = await panel(undefined, async (p) => {
    await p.addInitScript({ content });
    await p.addInitScript(`(${instrument.toString()})()`);
  });
  await page.waitForFunction(() => performance.getEntriesByName("marvokin-first-frame").length > 0);
  return page;
}

/** Streams `count` events, each `payload(i, arg)` (a function that runs in the page); gives the
    frames requested meanwhile. */
const stream = (page, count, payload, arg) =>
  page.evaluate(
    ([source, n, a]) => {
      const make = new Function(`return ${source}`)();
      return window.stream((i) => make(i, a), n);
    },
    [payload.toString(), count, arg],
  );
const silence = (_i, payload) => payload;

const displays = (page) =>
  page.evaluate(() => {
    const dots = [...document.querySelectorAll("#scope circle")].map((c) => c.getAttribute("cx"));
    return {
      bars: [...document.querySelectorAll(".meter .bar, .meter .peak")].map((e) => e.style.height || e.style.bottom),
      readout: document.getElementById("gr-readout").classList.contains("on"),
      history: document.querySelector("#gr-history polygon").getAttribute("points"),
      dots,
      loudness: document.getElementById("loudness-in").textContent,
    };
  });

describe("animation frames", () => {
  it("are asked for only while the displays change, and then one per area and levels event at most", async () => {
    const page = await pluginPage();

    // Silence from the start: nothing to draw.
    assert.equal(await stream(page, 60, silence, SILENCE), 0, "frames requested at rest");

    // A driven signal: the displays move, each area of the panel in frames of its own (one
    // frame for everything would have the web view repaint one box around both areas), one frame
    // per area and event at most.
    await page.evaluate(() => (window.batches.length = 0));
    const events = 60;
    const frames = await stream(page, events, (i) => ({
      in: 0.3 + 0.4 * ((i % 10) / 10),
      out: 0.5,
      gr: -3 - (i % 5),
      inTp: 0.32 + 0.4 * ((i % 10) / 10),
      outTp: 0.55,
      inLufsM: -14,
      inLufsS: -14 - (i % 7) / 10,
      outLufsM: -10,
      outLufsS: -10,
    }));
    const moving = await displays(page);
    const batches = await page.evaluate(() => window.batches);
    assert.ok(frames > 0 && frames <= 2 * events, `${frames} frames requested for ${events} events`);
    assert.deepEqual(
      [...new Set(batches.map((areas) => areas.join("+")))].sort(),
      ["edge", "scope"],
      "the areas each frame drew",
    );
    assert.ok(parseFloat(moving.bars[0]) > 10, JSON.stringify(moving));
    assert.equal(moving.readout, true);

    // The signal stops: the plug-in sends silence once, and nothing more while it lasts. The
    // displays come to rest at the events' rate, and then ask for nothing.
    await page.evaluate((silence) => window.standIn.levels(silence), SILENCE);
    // Quiet for longer than the displays' settling time: a falling peak marker may keep its
    // one-decimal text for more than a second between two steps.
    const settling = await page.evaluate(() => window.quiet(2500, 30000));
    assert.ok(settling.frames <= settling.ms / 33 + 2, `${settling.frames} frames in ${settling.ms} ms`);
    const rest = await displays(page);
    assert.deepEqual(rest.bars.map(parseFloat), [0, 0, 0, 0]);
    assert.equal(rest.readout, false);
    assert.ok(
      rest.history.split(" ").every((p) => Number(p.split(",")[1]) === 0),
      `history flat: ${rest.history}`,
    );
    assert.deepEqual(rest.dots, ["144", "144"]);
    assert.equal(rest.loudness, "\u2013");
    assert.equal(await stream(page, 60, silence, SILENCE), 0, "frames requested at rest");

    // The editor closes: its panel goes, and a signal (none would come) asks for nothing.
    await page.evaluate(() => window.standIn.close());
    await page.waitForFunction(() => document.getElementById("plugin") === null);
    assert.equal(await stream(page, 30, () => ({ in: 0.5, out: 0.5, gr: -3 })), 0, "frames after closing");
    await page.close();
  });
});
