import { describe, expect, it } from "vitest";
import { CURVE_FN, curveReduction, previewReductionAt } from "../../src/curves";
import { HISTORY_MS, grDepth, historyPoints, levelDepth, pushSample, type GrSample } from "../../src/grHistory";

describe("gain-reduction history", () => {
  it("keeps three seconds and one sample before them", () => {
    const samples: GrSample[] = [];
    for (let t = 0; t <= 5000; t += 100) pushSample(samples, t, -t / 1000);
    expect(samples[0].t).toBe(5000 - HISTORY_MS);
    expect(samples.at(-1)).toEqual({ t: 5000, gr: -5 });
    expect(samples).toHaveLength(31);
  });

  it("stores reductions only: a positive value is 0", () => {
    const samples: GrSample[] = [];
    pushSample(samples, 0, 2);
    expect(samples[0].gr).toBe(0);
  });

  it.each([
    [0, 0],
    [-3, 0.25],
    [-12, 1],
    [-30, 1],
  ])("draws %d dB at depth %d", (gr, depth) => {
    expect(grDepth(gr)).toBe(depth);
  });

  it("scrolls from the right edge (now) to the left (three seconds ago), closed along the top", () => {
    const samples: GrSample[] = [
      { t: 1000, gr: 0 },
      { t: 2500, gr: -6 },
      { t: 4000, gr: -3 },
    ];
    expect(historyPoints(samples, 4000, 300, 30)).toBe("0,0 0,0 150,15 300,7.5 300,0");
    expect(historyPoints([], 4000, 300, 30)).toBe("");
  });

  it.each([
    [[], 0],
    [[0, 0, -0.016], 0], // drawn at depth 0.04, written as 0
    [[0, -0.03, 0], null], // at 0.075, written as 0.1
    [[-6, -6.01], 15],
    [[-6, 0], null],
  ])("finds the trace of %j level at depth %s", (reductions, depth) => {
    const samples = reductions.map((gr, i) => ({ t: i * 33, gr }));
    expect(levelDepth(samples, 30)).toBe(depth);
    const depths = historyPoints(samples, 99, 300, 30)
      .split(" ")
      .filter((p, i, all) => p !== "" && i > 0 && i < all.length - 1)
      .map((p) => Number(p.split(",")[1]));
    expect(depths.every((d) => d === depths[0])).toBe(depth !== null);
  });
});

describe("reduction of the curves", () => {
  it.each([
    ["hard", 1, 0.5, -6.0206],
    ["hard", 0.4, 0.5, 0],
    ["fl", 0.5, 0.5, 0],
    ["tanh", 2, 0.5, 20 * Math.log10((0.5 + 0.5 * Math.tanh(3)) / 2)],
  ] as const)("%s: a peak of %d against %d is reduced by %d dB", (curve, peak, t, db) => {
    expect(curveReduction(CURVE_FN[curve], peak, t)).toBeCloseTo(db, 3);
  });

  it("follows the preview's hit: deepest at its start, none once it has decayed", () => {
    const fn = CURVE_FN.hard;
    expect(previewReductionAt(fn, 0, 2, 0.5)).toBeCloseTo(-12.04, 2);
    expect(previewReductionAt(fn, 599, 2, 0.5)).toBe(0);
  });
});
