// The order in which a preset's values go to the plug-in, with handles for every row of the
// plug-in's table that record what is set.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ParamHandle, ToggleHandle } from "../../src/bridge";
import { PARAMETERS } from "../../src/tables";

async function recording() {
  const none = { __juce__sliders: [], __juce__toggles: [], __juce__comboBoxes: [], __juce__functions: [] };
  vi.stubGlobal("window", { __JUCE__: { initialisationData: none, postMessage: () => {} } });
  vi.resetModules();
  const { applyValues } = await import("../../src/usePresets");
  const log: [string, number | boolean][] = [];
  const values = new Map<string, ParamHandle>();
  const toggles = new Map<string, ToggleHandle>();
  const ignore = () => () => {};
  for (const { id, kind } of PARAMETERS) {
    if (kind === "toggle") toggles.set(id, { get: () => false, set: (b) => log.push([id, b]), subscribe: ignore });
    else
      values.set(id, {
        getScaled: () => 0,
        setScaled: (v) => log.push([id, v]),
        dragStarted: () => {},
        dragEnded: () => {},
        subscribe: ignore,
      });
  }
  const handles = { values, toggles, value: (id: string) => values.get(id)!, toggle: (id: string) => toggles.get(id)! };
  return { apply: (v: Record<string, number>, withBypass?: boolean) => applyValues(v, handles, withBypass), log };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

/** Every parameter of the table at a value of its own: 1 for each on/off one. */
const ALL = Object.fromEntries(PARAMETERS.map(({ id, kind }, i) => [id, kind === "toggle" ? 1 : i + 10]));

describe("applying a preset", () => {
  it("sends the knobs in their fixed order, then curve, oversampling, delta, guard, true peak, stereo mode", async () => {
    const { apply, log } = await recording();
    apply(ALL);
    expect(log.map(([id]) => id)).toEqual([
      "drive_db",
      "threshold_steps",
      "output_db",
      "mono_low",
      "mix",
      "side_drive_db",
      "curve",
      "oversampling",
      "delta",
      "guard",
      "true_peak",
      "stereo_mode",
    ]);
    expect(log.find(([id]) => id === "guard")).toEqual(["guard", true]);
    expect(log.find(([id]) => id === "curve")).toEqual(["curve", ALL.curve]);
  });

  it("sends bypass only when asked, last, and only what the preset holds", async () => {
    const { apply, log } = await recording();
    apply(ALL, true);
    expect(log.at(-1)).toEqual(["bypass", true]);
    log.length = 0;
    apply({ delta: 0.2, mix: 50, bypass: 1 });
    expect(log).toEqual([
      ["mix", 50],
      ["delta", false],
    ]);
  });
});
