import { describe, expect, it } from "vitest";
import {
  CURVE_CHIPS,
  OS_FACTORS,
  PARAMS,
  PRESETS,
  VERSION,
  headerMeta,
  nextFactor,
  stepPreset,
} from "../../src/tables";

describe("preset stepping", () => {
  it.each([
    [0, -1, 5],
    [5, 1, 0],
    [0, 1, 1],
    [3, -1, 2],
  ])("from %d by %d gives %d", (c, d, i) => {
    expect(stepPreset(c, d)).toBe(i);
  });

  it("every preset holds values inside the knobs' ranges and known choices", () => {
    for (const preset of PRESETS) {
      for (const [key, v] of Object.entries(preset.knobs)) {
        const spec = PARAMS[key as keyof typeof PARAMS];
        expect(v).toBeGreaterThanOrEqual(spec.min);
        expect(v).toBeLessThanOrEqual(spec.max);
      }
      expect(CURVE_CHIPS.map((c) => c.key)).toContain(preset.curve);
      expect(OS_FACTORS).toContain(preset.factor);
    }
  });
});

describe("oversampling cycle", () => {
  it.each([
    [1, 4],
    [4, 8],
    [8, 1],
    [2, 1],
  ])("factor %d goes to %d", (factor, next) => {
    expect(nextFactor(factor)).toBe(next);
  });
});

describe("header", () => {
  it.each([
    ["1.1.1", "V1.1"],
    ["1.2.0", "V1.2"],
    ["2.10.3", "V2.10"],
    ["3.0", "V3.0"],
  ])("version %s shows as %s after the layout", (version, shown) => {
    expect(headerMeta(version)).toBe(`Stereo\u00A0\u00B7\u00A0${shown}`);
  });

  it("shows the plug-in's version from the generated table", () => {
    expect(VERSION).toBe("1.1.1");
    expect(headerMeta(VERSION)).toBe("Stereo\u00A0\u00B7\u00A0V1.1");
  });
});
