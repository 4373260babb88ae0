// The page kept from a closed editor and handed to a new one: after the "reopen" event the panel
// starts over from that event's start-up data, as if the page had just been loaded with it.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { pageIdle, panelHarness } from "./harness.mjs";
import { defaultParams, standInScript, startupOf } from "./standin.mjs";

const { panel } = panelHarness();

const MARKS = ["marvokin-reopen", "marvokin-settings", "marvokin-render", "marvokin-first-frame"];

/** The first opening: an instance with its own preset and the output link off. */
function firstParams() {
  const params = defaultParams();
  params.presets = {
    session: { name: "Glue", values: { drive_db: 0 }, ab: "A" },
    list: [{ name: "Glue", damaged: false }],
  };
  return params;
}

/** What the next opening's processor holds: other values, another preset, the link on. */
const NEXT = {
  sliders: { drive_db: 5, threshold_steps: 64, curve: 2, oversampling: 2, output_db: -3, mono_low: 0.5, mix: 40 },
  toggles: { delta: true, guard: true },
  state: { outputLink: true },
  presets: {
    session: { name: "Punch", values: { drive_db: 5, mix: 40 }, ab: "B" },
    list: [{ name: "Punch", damaged: false }],
  },
};

/** The state of the page a user could see or act on: the panel's markup, where the keyboard is,
    and the deepest point of the gain-reduction history (its trace moves with the clock). */
function panelState() {
  const panel = document.getElementById("plugin").cloneNode(true);
  const trace = panel.querySelector("#gr-history polygon");
  const points = trace.getAttribute("points").trim();
  trace.removeAttribute("points");
  const focused = document.activeElement;
  return {
    html: panel.outerHTML,
    focus: focused === document.body ? "body" : `${focused?.tagName}#${focused?.id}`,
    grDeepest: points === "" ? null : Math.max(...points.split(" ").map((p) => Number(p.split(",")[1]))),
  };
}

/** Runs in the page: keeps the panel's state in window.frames as the panel enters the document,
    once at load and once after every reopen. */
function watchPanel(stateSource) {
  const state = new Function(`return (${stateSource})();`);
  window.panelFrames = [];
  let shown = false;
  new MutationObserver(() => {
    const present = document.getElementById("plugin") !== null;
    if (present && !shown) window.panelFrames.push(state());
    shown = present;
  }).observe(document, { childList: true, subtree: true });
}

async function pluginPage(params) {
  const content = await standInScript(params);
  const watch = `(${watchPanel.toString()})(${JSON.stringify(panelState.toString())});`;
  return panel(undefined, async (p) => {
    await p.addInitScript({ content });
    await p.addInitScript({ content: watch });
  });
}

const marks = (page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType("mark")
      .map((m) => m.name)
      .filter((name) => name.startsWith("marvokin-")),
  );

const waitForFirstFrame = (page) =>
  page.waitForFunction(() => performance.getEntriesByName("marvokin-first-frame").length > 0);

/** Leaves traces of the first session everywhere: levels in the meters, the history and the
    loudness readout, the preset bar asking for a name with text typed, a knob's field open. */
async function useFirstSession(page) {
  await page.waitForFunction(() => document.getElementById("preset-name").textContent === "Glue");
  await page.evaluate(() =>
    window.standIn.levels({ in: 0.5, out: 1.2, gr: -6, inLufsS: -14, outLufsS: -12, inLufsM: -13, outLufsM: -11 }),
  );
  await page.waitForFunction(() => document.getElementById("clip").classList.contains("on"));
  await page.click("#preset-save");
  await page.fill("#preset-name-input", "half a na");
  await page.dblclick("#threshold .knob-value");
  await page.fill("#threshold .knob-field input", "-3.");
}

describe("reopen", () => {
  it("shows the new opening in its first frame, exactly as a fresh page with that data, and nothing from before", async () => {
    // The reference: a page loaded with the next opening's data.
    const next = firstParams();
    Object.assign(next.state, NEXT.state);
    next.presets = NEXT.presets;
    for (const [id, value] of Object.entries(NEXT.sliders)) next.sliders[id].value = value;
    for (const [id, value] of Object.entries(NEXT.toggles)) next.toggles[id].value = value;
    next.startup = startupOf(next, true);
    const fresh = await pluginPage(next);
    await waitForFirstFrame(fresh);
    await pageIdle(fresh, 300);
    const [freshFirst] = await fresh.evaluate(() => window.panelFrames);
    const freshSettled = await fresh.evaluate(`(${panelState.toString()})()`);
    await fresh.close();

    const page = await pluginPage(firstParams());
    await useFirstSession(page);
    const calls = await page.evaluate(() => window.standIn.log.length);
    // The relays answer late: the first frame can only have its values from the event's data.
    await page.evaluate((next) => window.standIn.reopen({ ...next, relaysAfterMs: 400 }), NEXT);
    await waitForFirstFrame(page);
    const frames = await page.evaluate(() => window.panelFrames);
    assert.equal(frames.length, 2);
    assert.deepEqual(frames[1], freshFirst);
    assert.deepEqual(await marks(page), MARKS);

    // Once the relays have answered (and the history has run a while): still the fresh page's.
    await pageIdle(page, 600);
    assert.deepEqual(await page.evaluate(`(${panelState.toString()})()`), freshSettled);
    // No reduction in the history: flat, or not drawn at all while no signal has come.
    assert.equal(freshSettled.grDeepest ?? 0, 0);
    const asked = await page.evaluate(
      (from) =>
        window.standIn.log
          .slice(from)
          .filter((m) => m.eventId === "__juce__invoke" || m.eventType === "valueChanged")
          .map((m) => m.name ?? m.eventId),
      calls,
    );
    assert.deepEqual(asked, [], "the new opening's data is used as it is, and nothing is sent");
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  for (const [what, payload] of [
    ["not JSON", "{outputLink"],
    ["not a string", { outputLink: true, parameters: { drive_db: 5 } }],
  ]) {
    it(`asks the plug-in for its settings when the event's data is ${what}`, async () => {
      const page = await pluginPage(firstParams());
      await useFirstSession(page);
      const from = await page.evaluate(() => window.standIn.log.length);
      await page.evaluate(({ next, payload }) => window.standIn.reopen({ ...next, payload }), { next: NEXT, payload });
      await waitForFirstFrame(page);
      await page.waitForFunction(() => document.querySelector("#drive .knob-value").textContent === "+5.0 dB");
      const shown = await page.evaluate(() => ({
        link: document.getElementById("link").className,
        preset: document.getElementById("preset-name").textContent,
        ab: document.querySelector("#ab .on").textContent,
      }));
      assert.deepEqual(shown, { link: "on", preset: "Punch", ab: "B" });
      const invokes = await page.evaluate(
        (n) =>
          window.standIn.log
            .slice(n)
            .filter((m) => m.eventId === "__juce__invoke")
            .map((m) => m.name),
        from,
      );
      assert.deepEqual(invokes, ["getOutputLink", "presetSession", "presetList"]);
      assert.deepEqual(await marks(page), MARKS);
      await page.close();
    });
  }

  it("lets the newest of two quick reopens render, once", async () => {
    const page = await pluginPage(firstParams());
    await useFirstSession(page);
    // The first reopen's data is unreadable, so its start waits for the plug-in's answers; the
    // second arrives meanwhile.
    await page.evaluate((next) => {
      window.standIn.reopen({ payload: "{" });
      window.standIn.reopen(next);
    }, NEXT);
    await waitForFirstFrame(page);
    // The first reopen's start has had all it asked for (the list is asked for last), and then some.
    await page.waitForFunction(() => window.standIn.log.some((m) => m.name === "presetList"));
    await pageIdle(page);
    assert.deepEqual(await marks(page), MARKS);
    const frames = await page.evaluate(() => window.panelFrames);
    assert.equal(frames.length, 2);
    assert.equal(await page.textContent("#preset-name"), "Punch");
    assert.equal(await page.locator("#plugin").count(), 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("takes its panel down when its editor closes, even one still waiting to render", async () => {
    const page = await pluginPage(firstParams());
    await useFirstSession(page);
    await page.evaluate(() => window.standIn.close());
    await page.waitForFunction(() => document.getElementById("plugin") === null);

    // A reopen whose data is unreadable waits for the plug-in's answers; the editor closes again
    // meanwhile, and nothing renders. The next reopen does.
    await page.evaluate(() => {
      window.standIn.reopen({ payload: "{" });
      window.standIn.close();
    });
    // The reopen's start has had all it asked for (the list is asked for last), and then some.
    await page.waitForFunction(() => window.standIn.log.some((m) => m.name === "presetList"));
    await pageIdle(page);
    assert.equal(await page.locator("#plugin").count(), 0);
    await page.evaluate((next) => window.standIn.reopen(next), NEXT);
    await waitForFirstFrame(page);
    assert.equal(await page.textContent("#preset-name"), "Punch");
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
