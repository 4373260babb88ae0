// The scope's drawing copy of the clipper's transfer curves, its coordinate mappings and the
// dynamics of the operating point and the gain-reduction readout.
import type { CurveKey } from "./tables";

export const SW = 288;
export const SH = 178;
/** The input axis spans ±XMAX times full scale. */
export const XMAX = 2.2;
/** The output axis spans ±YMAX times full scale. */
export const YMAX = 1.25;

export const sx = (x: number) => SW / 2 + (x / XMAX) * (SW / 2 - 10);
export const sy = (y: number) => SH / 2 - (y / YMAX) * (SH / 2 - 8);

export type CurveFn = (x: number, t: number) => number;

/** Input x, threshold t in (0, 1): unchanged up to t, then bending away with slope 1 at the knee. */
export const CURVE_FN: Record<CurveKey, CurveFn> = {
  fl: (x, t) => (Math.abs(x) <= t ? x : Math.sign(x) * (1 - (1 - t) * Math.exp(-(Math.abs(x) - t) / (1 - t)))),
  hard: (x, t) => Math.min(t, Math.max(-t, x)),
  tanh: (x, t) => (Math.abs(x) <= t ? x : Math.sign(x) * (t + (1 - t) * Math.tanh((Math.abs(x) - t) / (1 - t)))),
};

const inputAt = (i: number, n: number) => -XMAX + (2 * XMAX * i) / n;

export function curvePath(fn: CurveFn, t: number, n = 160): string {
  let d = "";
  for (let i = 0; i <= n; i++) {
    const x = inputAt(i, n);
    d += `${i === 0 ? "M" : "L"}${sx(x)} ${sy(fn(x, t))} `;
  }
  return d;
}

/** Outline of the area between the identity line and the curve: what the clipper removes. */
export function deltaPath(fn: CurveFn, t: number, n = 160): string {
  let d = "";
  for (let i = 0; i <= n; i++) {
    const x = inputAt(i, n);
    d += `${i === 0 ? "M" : "L"}${sx(x)} ${sy(x)} `;
  }
  for (let i = n; i >= 0; i--) {
    const x = inputAt(i, n);
    d += `L${sx(x)} ${sy(fn(x, t))} `;
  }
  return `${d}Z`;
}

/** Input envelope of the operating point over `frames` frame times: a rise closes 40 % of the gap
    per frame, a release falls by 0.92 per frame. */
export function followInput(r: number, input: number, frames = 1): number {
  return input > r ? input - (input - r) * 0.6 ** frames : r * 0.92 ** frames;
}

/** Output shown for input x: the curve, or in delta mode the part it removes. */
export function shownOutput(fn: CurveFn, x: number, t: number, delta: boolean): number {
  const y = fn(x, t);
  return delta ? x - y : y;
}

export const dbToGain = (db: number) => 10 ** (db / 20);

export const GR_ATTACK = 0.6;
export const GR_RELEASE = 0.06;

/** The readout's value over `frames` frame times: each frame it closes GR_ATTACK of the gap
    toward more reduction, GR_RELEASE toward less. */
export function smoothReduction(s: number, target: number, frames = 1): number {
  return target + (s - target) * (1 - (target < s ? GR_ATTACK : GR_RELEASE)) ** frames;
}

/** Shown only beyond 0.05 dB of reduction. */
export const reductionShown = (s: number) => s < -0.05;

export function reductionText(s: number): string {
  return reductionShown(s) ? `\u2212${Math.abs(s).toFixed(1)}` : "0.0";
}

/** Reduction in dB that the curve gives a peak of `peak` (0 below the ceiling). */
export function curveReduction(fn: CurveFn, peak: number, t: number): number {
  return peak > t ? Math.min(0, 20 * Math.log10(fn(peak, t) / peak)) : 0;
}

/** The preview's reduction at time `ms`: that of a hit every 600 ms, its envelope decaying by e^(-4.5) until the next. */
export function previewReductionAt(fn: CurveFn, ms: number, gain: number, t: number): number {
  const envelope = Math.min(XMAX, gain * Math.exp(-4.5 * ((ms / 600) % 1)));
  return curveReduction(fn, envelope, t);
}
