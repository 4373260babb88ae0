// Geometry and value mapping of the rotary knob. Angles are degrees, 0 at the top, clockwise.

export const START = -135;
export const SWEEP = 270;

/** The part of a knob row that the value mapping needs. */
export interface KnobRange {
  min: number;
  max: number;
  def: number;
  step: number;
  center?: number;
}

/** Point at `deg` on the circle of radius r around (cx, cy); SVG's y axis points down. */
export function polar(cx: number, cy: number, r: number, deg: number): [number, number] {
  const theta = ((deg - 90) * Math.PI) / 180;
  return [cx + r * Math.cos(theta), cy + r * Math.sin(theta)];
}

/** SVG path of the arc from a0 to a1, or "" when the two are (almost) the same angle. */
export function arcPath(cx: number, cy: number, r: number, a0: number, a1: number): string {
  if (Math.abs(a1 - a0) < 0.01) return "";
  const [x0, y0] = polar(cx, cy, r, a0);
  const [x1, y1] = polar(cx, cy, r, a1);
  const large = Math.abs(a1 - a0) > 180 ? 1 : 0;
  const sweep = a1 > a0 ? 1 : 0;
  return ["M", x0, y0, "A", r, r, 0, large, sweep, x1, y1].join(" ");
}

/** Position 0..1 along the travel; with a centre, each half of the travel covers one side of it. */
export function valueToPos({ min, max, center }: KnobRange, v: number): number {
  if (center === undefined) return (v - min) / (max - min);
  if (v <= center) return (0.5 * (v - min)) / (center - min);
  return 0.5 + (0.5 * (v - center)) / (max - center);
}

export function posToValue({ min, max, center }: KnobRange, p: number): number {
  if (center === undefined) return min + p * (max - min);
  if (p <= 0.5) return min + (p / 0.5) * (center - min);
  return center + ((p - 0.5) / 0.5) * (max - center);
}

export function valueAngle(range: KnobRange, v: number): number {
  return START + valueToPos(range, v) * SWEEP;
}

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/**
 * The value a knob actually sends: clamped, snapped to `step`, or to two decimals on a coarse
 * move of a continuous knob. Math.round rounds halves toward +infinity.
 */
export function commitValue({ min, max, step }: KnobRange, v: number, fine: boolean): number {
  const c = clamp(v, min, max);
  if (step !== 0) return Math.round(c / step) * step;
  return fine ? c : Math.round(100 * c) / 100;
}

/** One wheel step: `step`, or 1/48 of the range for a continuous knob; a quarter of that when fine. */
export function wheelIncrement({ min, max, step }: KnobRange, fine: boolean): number {
  const inc = step !== 0 ? step : (max - min) / 48;
  return fine ? inc / 4 : inc;
}

/** Pointer travel in CSS pixels for the whole sweep. */
export const dragPixels = (fine: boolean) => (fine ? 900 : 220);

/** Value after dragging from `startVal` by `dy` pixels upward. */
export function dragValue(range: KnobRange, startVal: number, dy: number, fine: boolean): number {
  const p = clamp(valueToPos(range, startVal) + dy / dragPixels(fine), 0, 1);
  return posToValue(range, p);
}
