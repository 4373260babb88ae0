import { describe, expect, it } from "vitest";
import { fmtCeiling, fmtDb, fmtLevel, fmtPeak, sign } from "../../src/format";
import { PARAMS } from "../../src/tables";

describe("sign and fmtDb", () => {
  it.each([
    [6, "+", "+6.0 dB"],
    [-1, "\u2212", "\u22121.0 dB"],
    [0, "", "0.0 dB"],
    [0.04, "+", "+0.0 dB"],
    [-12, "\u2212", "\u221212.0 dB"],
    [4.8, "+", "+4.8 dB"],
  ])("%d", (v, s, text) => {
    expect(sign(v)).toBe(s);
    expect(fmtDb(v)).toBe(text);
  });

  it("never writes a hyphen for negative values", () => {
    expect(fmtDb(-0.5)).not.toContain("-");
  });
});

describe("knob value texts", () => {
  it.each([
    ["monolow", 0, "OFF"],
    ["monolow", 0.029, "OFF"],
    ["monolow", 0.03, "22 Hz"],
    ["monolow", 0.5, "89 Hz"],
    ["monolow", 0.6, "121 Hz"],
    ["monolow", 0.67, "149 Hz"],
    ["monolow", 1, "400 Hz"],
    ["threshold", 99.5, "100"],
    ["mix", 45, "45%"],
    ["mix", 100, "100%"],
  ] as const)("%s at %d reads %s", (key, v, text) => {
    expect(PARAMS[key].fmt(v)).toBe(text);
  });
});

describe("levels in dBFS", () => {
  it.each([
    [128, "0.0 dBFS"],
    [127, "\u22120.1 dBFS"],
    [100, "\u22122.1 dBFS"],
    [84, "\u22123.7 dBFS"],
    [64, "\u22126.0 dBFS"],
    [1, "\u221242.1 dBFS"],
  ])("the ceiling at %d steps reads %s", (steps, text) => {
    expect(fmtCeiling(steps)).toBe(text);
  });

  it.each([
    [0, "\u2212\u221E"],
    [1, "0.0"],
    [0.5, "\u22126.0"],
    [0.9999, "0.0"],
    [1.12, "+1.0"],
    [1e-5, "\u2212100.0"],
  ])("a peak of %d reads %s", (peak, text) => {
    expect(fmtPeak(peak)).toBe(text);
  });

  it("rounds before choosing the sign", () => {
    expect(fmtLevel(-0.04)).toBe("0.0");
    expect(fmtLevel(0.05)).toBe("+0.1");
  });
});
