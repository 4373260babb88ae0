import { describe, expect, it } from "vitest";
import {
  CURVE_FN,
  curvePath,
  deltaPath,
  followInput,
  reductionShown,
  reductionText,
  smoothReduction,
  sx,
  sy,
} from "../../src/curves";

const points = (d: string) => d.split(/(?=[MLZ])/).filter((s) => s !== "Z");

describe("scope mappings", () => {
  it.each([
    [sx, -2.2, 10],
    [sx, 0, 144],
    [sx, 2.2, 278],
    [sy, 1.25, 8],
    [sy, 0, 89],
    [sy, -1.25, 170],
    [sy, 1, 89 - 64.8],
  ])("%o(%d) = %d", (f, v, expected) => {
    expect(f(v)).toBeCloseTo(expected, 10);
  });
});

describe("CURVE_FN", () => {
  const t = 0.5;
  const slope = (f: (x: number, t: number) => number, x: number) => (f(x + 1e-7, t) - f(x, t)) / 1e-7;

  it.each(["fl", "hard", "tanh"] as const)("%s passes the signal unchanged up to the threshold", (key) => {
    for (const x of [-0.5, -0.2, 0, 0.3, 0.5]) expect(CURVE_FN[key](x, t)).toBe(x);
  });

  it.each(["fl", "tanh"] as const)("%s leaves the knee with slope 1, stays odd and below full scale", (key) => {
    const f = CURVE_FN[key];
    expect(slope(f, t)).toBeCloseTo(1, 5);
    expect(f(-1.3, t)).toBe(-f(1.3, t));
    expect(f(2.2, t)).toBeLessThan(1);
    expect(f(2.2, t)).toBeGreaterThan(0.9);
  });

  it("hard is flat at ±t beyond the threshold", () => {
    expect(CURVE_FN.hard(2, t)).toBe(0.5);
    expect(CURVE_FN.hard(-0.7, t)).toBe(-0.5);
  });

  it.each(["fl", "hard", "tanh"] as const)("%s is nearly the identity at threshold 127", (key) => {
    expect(CURVE_FN[key](0.99, 127 / 128)).toBeCloseTo(0.99, 2);
  });
});

describe("paths", () => {
  it("curvePath has 161 points from the left to the right edge", () => {
    const d = curvePath(CURVE_FN.hard, 0.5);
    const p = points(d);
    expect(p).toHaveLength(161);
    expect(p[0]).toBe(`M10 ${sy(-0.5)} `);
    expect(p[160]).toBe(`L278 ${sy(0.5)} `);
    expect(p.slice(1).every((s) => s.startsWith("L"))).toBe(true);
  });

  it("deltaPath goes out along the identity, back along the curve, and closes", () => {
    const d = deltaPath(CURVE_FN.fl, 0.5);
    const p = points(d);
    expect(p).toHaveLength(322);
    expect(p[0]).toBe(`M10 ${sy(-2.2)} `);
    expect(p[160]).toBe(`L278 ${sy(2.2)} `);
    expect(p[161]).toBe(`L278 ${sy(CURVE_FN.fl(2.2, 0.5))} `);
    expect(d.endsWith("Z")).toBe(true);
  });
});

describe("operating point envelope", () => {
  it("rises by 40 % of the gap and falls by 0.92 per frame", () => {
    const seq: number[] = [];
    let r = 0;
    for (const input of [0.5, 0.5, 0.5, 0, 0]) seq.push((r = followInput(r, input)));
    expect(seq[0]).toBeCloseTo(0.2, 12);
    expect(seq[1]).toBeCloseTo(0.32, 12);
    expect(seq[2]).toBeCloseTo(0.392, 12);
    expect(seq[3]).toBeCloseTo(0.392 * 0.92, 12);
    expect(seq[4]).toBeCloseTo(0.392 * 0.92 * 0.92, 12);
    expect(followInput(0, 0.5, 3)).toBeCloseTo(seq[2], 12);
    expect(followInput(0.392, 0, 2)).toBeCloseTo(seq[4], 12);
  });
});

describe("gain-reduction readout", () => {
  it("attacks a held −3 dB and releases by 6 % until hidden", () => {
    let s = 0;
    const texts: string[] = [];
    for (let i = 0; i < 3; i++) texts.push(reductionText((s = smoothReduction(s, -3))));
    expect(texts).toEqual(["\u22121.8", "\u22122.5", "\u22122.8"]);
    const before = s;
    s = smoothReduction(s, 0);
    expect(s).toBeCloseTo(before * 0.94, 12);
    let frames = 1;
    while (reductionShown(s)) {
      s = smoothReduction(s, 0);
      frames++;
    }
    expect(reductionText(s)).toBe("0.0");
    expect(frames).toBeGreaterThan(50);
  });

  it.each([
    [0, -3],
    [-3, 0],
  ])("moves from %d toward %d over several frames as frame by frame", (from, target) => {
    let s = from;
    for (let i = 0; i < 4; i++) s = smoothReduction(s, target);
    expect(smoothReduction(from, target, 4)).toBeCloseTo(s, 12);
    expect(smoothReduction(from, target, 0)).toBe(from);
  });
});
