// The scope's drawing copy of the clipper's transfer curves, its coordinate mappings and the
// per-frame dynamics of the operating point and the gain-reduction readout.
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

/** Input envelope of the operating point: fast rise, release by 0.92 per frame. */
export function followInput(r: number, input: number): number {
  return input > r ? r + (input - r) * 0.4 : r * 0.92;
}

/** Preview input at time `ms` with phase `phi`: a decaying hit every 600 ms on a sine, raised by the drive gain. */
export function previewInput(ms: number, phi: number, gain: number): number {
  const tau = (ms / 600) % 1;
  return Math.min(XMAX, Math.max(-XMAX, gain * Math.exp(-4.5 * tau) * Math.sin(phi)));
}

/** Output shown for input x: the curve, or in delta mode the part it removes. */
export function shownOutput(fn: CurveFn, x: number, t: number, delta: boolean): number {
  const y = fn(x, t);
  return delta ? x - y : y;
}

export const dbToGain = (db: number) => 10 ** (db / 20);

export const GR_ATTACK = 0.6;
export const GR_RELEASE = 0.06;

/** Gain reduction the preview shows: a nominal peak of 0.45 raised by the drive against the ceiling. */
export function previewReduction(driveDb: number, thresholdSteps: number): number {
  const t = thresholdSteps / 128;
  const p = 0.45 * dbToGain(driveDb);
  return p > t ? -Math.min(24, 0.8 * 20 * Math.log10(p / t)) : 0;
}

export function smoothReduction(s: number, target: number): number {
  return s + (target - s) * (target < s ? GR_ATTACK : GR_RELEASE);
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

/** The preview's reduction at time `ms`: that of the decaying hit's envelope, as the scope plays it. */
export function previewReductionAt(fn: CurveFn, ms: number, gain: number, t: number): number {
  const envelope = Math.min(XMAX, gain * Math.exp(-4.5 * ((ms / 600) % 1)));
  return curveReduction(fn, envelope, t);
}
