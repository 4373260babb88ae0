import { describe, expect, it } from "vitest";
import { arcPath, commitValue, dragValue, polar, posToValue, valueToPos, wheelIncrement } from "../../src/knobMath";
import { PARAMS } from "../../src/tables";

const { drive, threshold, output, mix, monolow } = PARAMS;

describe("polar", () => {
  it.each([
    [0, 50, 40],
    [90, 60, 50],
    [180, 50, 60],
    [-90, 40, 50],
    [-135, 50 - 10 * Math.SQRT1_2, 50 + 10 * Math.SQRT1_2],
  ])("angle %d lies clockwise from the top", (deg, x, y) => {
    const [px, py] = polar(50, 50, 10, deg);
    expect(px).toBeCloseTo(x, 12);
    expect(py).toBeCloseTo(y, 12);
  });
});

describe("arcPath", () => {
  it("writes move, radii, flags and end point in shortest number form", () => {
    expect(arcPath(45, 45, 38, 0, 90)).toBe("M 45 7 A 38 38 0 0 1 83 45");
  });

  it.each([
    [-135, 135, "1", "1"],
    [135, -135, "1", "0"],
    [0, 90, "0", "1"],
    [90, 0, "0", "0"],
  ])("from %d to %d: large %s, sweep %s", (a0, a1, large, sweep) => {
    const parts = arcPath(31, 31, 24, a0, a1).split(" ");
    expect(parts[0]).toBe("M");
    expect(parts[3]).toBe("A");
    expect(parts.slice(7, 9)).toEqual([large, sweep]);
  });

  it.each([0, 0.005, -0.0099])("is empty when the angles differ by %d", (d) => {
    expect(arcPath(45, 45, 38, 10, 10 + d)).toBe("");
  });
});

describe("position and value", () => {
  it.each([
    ["drive", -6, 0],
    ["drive", -3, 0.25],
    ["drive", 0, 0.5],
    ["drive", 12, 0.75],
    ["drive", 24, 1],
    ["output", -12, 0],
    ["output", 0, 0.5],
    ["output", 6, 0.75],
    ["threshold", 1, 0],
    ["threshold", 64, 0.5],
    ["mix", 45, 0.45],
  ] as const)("%s at %d is position %d and back", (key, v, p) => {
    const spec = PARAMS[key];
    expect(valueToPos(spec, v)).toBeCloseTo(p, 12);
    expect(posToValue(spec, p)).toBeCloseTo(v, 12);
  });
});

describe("commitValue", () => {
  it.each([
    ["drive clamps below", drive, -7, false, -6],
    ["drive clamps above", drive, 30, true, 24],
    ["coarse rounds to two decimals", drive, 4.799999999999999, false, 4.8],
    ["coarse halves go up", monolow, 0.125, false, 0.13],
    ["coarse negative halves go toward +inf", output, -1.125, false, -1.12],
    ["fine is not rounded", drive, 1.23456, true, 1.23456],
    ["stepped rounds to the step", threshold, 63.5, false, 64],
    ["stepped rounds even when fine", threshold, 99.75, true, 100],
  ])("%s", (_, spec, v, fine, expected) => {
    expect(commitValue(spec, v, fine)).toBe(expected);
  });
});

describe("drag", () => {
  it.each([
    ["drive from 0 up 22 px", drive, 0, 22, false, 4.8],
    ["drive from 0 down 55 px", drive, 0, -55, false, -3],
    ["220 px cross the whole travel", threshold, 1, 220, false, 127],
    ["900 px cross it when fine", mix, 0, 900, true, 100],
    ["beyond the top stays at max", output, 0, 500, false, 12],
    ["beyond the bottom stays at min", monolow, 0.5, -1000, false, 0],
    ["moving back restores the start", drive, 7.3, 0, false, 7.3],
  ])("%s", (_, spec, start, dy, fine, expected) => {
    expect(commitValue(spec, dragValue(spec, start, dy, fine), fine)).toBe(expected);
  });
});

describe("wheel", () => {
  it.each([
    [threshold, false, 1],
    [threshold, true, 0.25],
    [drive, false, 0.625],
    [drive, true, 0.15625],
    [output, false, 0.5],
    [mix, false, 100 / 48],
    [monolow, false, 1 / 48],
  ])("%o step (fine %s) is %d", (spec, fine, inc) => {
    expect(wheelIncrement(spec, fine)).toBeCloseTo(inc, 12);
  });

  it("a fine step on threshold rounds back to the same value", () => {
    expect(commitValue(threshold, 100 - wheelIncrement(threshold, true), true)).toBe(100);
  });
});
