// The presets the page shows before its first frame: taken from the start-up data when it holds
// them, else asked for through the native functions. Each test loads fresh modules against its
// own window.
import { afterEach, describe, expect, it, vi } from "vitest";

const FUNCTIONS = ["presetList", "presetLoad", "presetSave", "presetDelete", "presetSession", "presetApplied"];
const SESSION = { name: "Glue", values: { drive_db: 6 }, ab: "A" };
const LIST = [{ name: "Glue", damaged: false, problem: "" }];

async function load(sliders: string[], startup?: unknown) {
  const names: string[] = [];
  const juce = {
    postMessage: (json: string) => {
      const { eventId, payload } = JSON.parse(json);
      if (eventId === "__juce__invoke") names.push(payload.name);
    },
    initialisationData: {
      __juce__functions: FUNCTIONS,
      __juce__sliders: sliders,
      __juce__toggles: [],
      __juce__comboBoxes: [],
      ...(startup === undefined ? {} : { startup: [JSON.stringify(startup)] }),
    },
  };
  vi.stubGlobal("window", { __JUCE__: juce });
  vi.resetModules();
  return { presets: await import("../../src/usePresets"), names };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("presets before the first frame", () => {
  it("come from the start-up data without asking the plug-in", async () => {
    const { presets, names } = await load(["drive_db"], { presets: { session: SESSION, list: LIST } });
    await presets.preloadPresets();
    expect(names).toEqual([]);
  });

  it.each([
    ["missing", undefined],
    ["damaged", { presets: { session: { ...SESSION, ab: "C" }, list: LIST } }],
  ])("are asked for when the start-up data is %s", async (_, startup) => {
    const { presets, names } = await load(["drive_db"], startup);
    void presets.preloadPresets();
    await vi.waitFor(() => expect(names).toEqual(["presetSession"]));
  });

  it.each([
    ["holds them", JSON.stringify({ presets: { session: SESSION, list: LIST } }), []],
    ["is damaged", JSON.stringify({ presets: { session: SESSION } }), ["presetSession"]],
    ["is not text", { presets: { session: SESSION, list: LIST } }, ["presetSession"]],
  ])("come anew from a reopen's start-up data when it %s", async (_, payload, asked) => {
    const { presets, names } = await load(["drive_db"], { presets: { session: SESSION, list: LIST } });
    await presets.preloadPresets();
    const { replaceStartup } = await import("../../src/bridge");
    replaceStartup(payload);
    const preloaded = presets.preloadPresets();
    // Nothing answers a request here: a preload that asks never settles, so one that must not ask
    // is waited for to the end, and only then is the list of requests checked (empty at once).
    if (asked.length === 0) await preloaded;
    await vi.waitFor(() => expect(names).toEqual(asked));
  });

  it("live in memory in preview mode, whatever the start-up data holds", async () => {
    const { presets, names } = await load([], { presets: { session: SESSION, list: LIST } });
    await presets.preloadPresets();
    expect(names).toEqual([]);
  });
});
