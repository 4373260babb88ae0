import { describe, expect, it } from "vitest";
import { differenceText, lufsText, previewInLoudness, previewOutLoudness } from "../../src/loudness";

describe("loudness texts", () => {
  it.each([
    [-14.25, "\u221214.3"],
    [-23, "\u221223.0"],
    [-0.04, "\u22120.0"],
    [1.5, "1.5"],
    [-69.9, "\u221269.9"],
    [-70, "\u2013"],
    [null, "\u2013"],
  ])("%s LUFS reads %s", (lufs, text) => {
    expect(lufsText(lufs)).toBe(text);
  });

  it.each([
    [-18, -14.9, "+3.1"],
    [-14, -14.04, "\u00B10.0"],
    [-12, -12.46, "\u22120.5"],
    [-70, -12, "\u2013"],
    [-12, null, "\u2013"],
  ])("in %s, out %s: difference %s LU", (inLufs, outLufs, text) => {
    expect(differenceText(inLufs, outLufs)).toBe(text);
  });
});

describe("preview loudness", () => {
  it("stays near a mastered programme's level and follows drive and output", () => {
    for (const u of [0.35, 0.5, 0.7]) {
      const l = previewInLoudness(u, 1234);
      expect(l).toBeGreaterThan(-22);
      expect(l).toBeLessThan(-14);
    }
    const base = previewOutLoudness(-18, 0, 100, 0);
    expect(previewOutLoudness(-18, 0, 100, -3)).toBeCloseTo(base - 3, 12);
    // Driving gains loudness, but less than the drive once the peaks hit the ceiling.
    const driven = previewOutLoudness(-18, 12, 64, 0) - previewOutLoudness(-18, 0, 64, 0);
    expect(driven).toBeGreaterThan(3);
    expect(driven).toBeLessThan(12);
  });
});
