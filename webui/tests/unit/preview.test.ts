import { afterEach, describe, expect, it, vi } from "vitest";
import { CURVE_FN, previewReductionAt } from "../../src/curves";
import { previewOutLoudness } from "../../src/loudness";
import { previewOutPeak, previewTruePeak } from "../../src/meters";
import {
  LEVELS_INTERVAL_MS,
  previewSignal,
  runPreview,
  type LevelsPayload,
  type PreviewSettings,
} from "../../src/preview";

/** A repeatable stand-in for Math.random. */
function seeded(seed = 1) {
  let x = seed;
  return () => {
    x = (x * 16807) % 2147483647;
    return x / 2147483647;
  };
}

const INIT: PreviewSettings = { driveDb: 0, thresholdSteps: 100, curve: 0, outputDb: 0, bypass: false };

/** Ten seconds of the simulation, one payload per tick. */
function play(settings: PreviewSettings): { ms: number; p: LevelsPayload }[] {
  const signal = previewSignal(seeded());
  const out = [];
  for (let ms = 0; ms < 10000; ms += LEVELS_INTERVAL_MS) out.push({ ms, p: signal(ms, settings) });
  return out;
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the preview's simulated programme", () => {
  it("gives every field of the plug-in's levels, squeezed by the settings", () => {
    const settings = { ...INIT, driveDb: 12, thresholdSteps: 64, curve: 1, outputDb: -6 };
    for (const { ms, p } of play(settings)) {
      expect(Object.keys(p).sort()).toEqual(
        ["gr", "in", "inLufsM", "inLufsS", "inTp", "out", "outLufsM", "outLufsS", "outTp"].sort(),
      );
      expect(p.in).toBeGreaterThan(0);
      expect(p.in).toBeLessThan(0.8);
      expect(p.out).toBeCloseTo(previewOutPeak(p.in, 12, 64, -6), 12);
      expect(p.gr).toBeCloseTo(previewReductionAt(CURVE_FN.hard, ms, 0.75 * 10 ** (12 / 20), 0.5), 12);
      expect(p.inTp).toBeCloseTo(previewTruePeak(p.in, false), 12);
      expect(p.outTp).toBeGreaterThan(p.out);
      expect(p.outLufsS).toBeCloseTo(previewOutLoudness(p.inLufsS, 12, 64, -6), 12);
      expect(p.outLufsM).toBe(p.outLufsS);
    }
  });

  it.each([
    [0, 100, 0, 0],
    [12, 100, -5, -7],
    [24, 1, -7, -9],
  ])(
    "with drive %d and threshold %d reduces at the hits by %d dB or more (%d at most)",
    (driveDb, steps, least, most) => {
      const deepest = Math.min(...play({ ...INIT, driveDb, thresholdSteps: steps }).map(({ p }) => p.gr));
      expect(deepest).toBeLessThanOrEqual(least);
      expect(deepest).toBeGreaterThanOrEqual(most);
    },
  );

  it("passes the input while bypassed", () => {
    for (const { p } of play({ ...INIT, driveDb: 24, bypass: true }))
      expect([p.out, p.gr, p.outTp, p.outLufsS, p.outLufsM]).toEqual([p.in, 0, p.inTp, p.inLufsS, p.inLufsS]);
  });
});

describe("sending", () => {
  it("sends at the plug-in's rate with the settings of the moment, none while hidden, until stopped", () => {
    vi.useFakeTimers();
    const page = { hidden: false };
    vi.stubGlobal("document", page);
    const values: Record<string, number> = { bypass: 0 };
    const sent: LevelsPayload[] = [];
    const stop = runPreview(
      (p) => sent.push(p),
      (id) => values[id],
    );

    vi.advanceTimersByTime(10 * LEVELS_INTERVAL_MS);
    expect(sent).toHaveLength(10);
    expect(sent.every((p) => p.in > 0 && p.out <= p.in && p.gr <= 0)).toBe(true);
    values.bypass = 1;
    values.output_db = 6;
    vi.advanceTimersByTime(LEVELS_INTERVAL_MS);
    expect(sent[10].out).toBe(sent[10].in);

    page.hidden = true;
    vi.advanceTimersByTime(10 * LEVELS_INTERVAL_MS);
    expect(sent).toHaveLength(11);
    page.hidden = false;
    vi.advanceTimersByTime(LEVELS_INTERVAL_MS);
    expect(sent).toHaveLength(12);

    stop();
    vi.advanceTimersByTime(10 * LEVELS_INTERVAL_MS);
    expect(sent).toHaveLength(12);
    expect(vi.getTimerCount()).toBe(0);
  });
});
