// Value texts. Negative numbers use the minus sign U+2212, never a hyphen.
import table from "./generated/parameters.json";

const { offBelow, lowestHz, highestHz } = table.monoLow;

export const MINUS = "\u2212";

export function sign(v: number): string {
  if (v > 0) return "+";
  if (v < 0) return MINUS;
  return "";
}

export function fmtDb(v: number): string {
  return `${sign(v)}${Math.abs(v).toFixed(1)} dB`;
}

export const fmtInt = (v: number) => String(Math.round(v));

export const fmtPercent = (v: number) => `${Math.round(v)}%`;

/** Mono-low position 0..1 as the crossover frequency, exponentially between the lowest and highest. */
export const monoLowHz = (v: number) => lowestHz * (highestHz / lowestHz) ** v;

export const fmtMonoLow = (v: number) => (v < offBelow ? "OFF" : `${Math.round(monoLowHz(v))} Hz`);

/** A level in dB with one decimal, signed with the minus sign; rounded before the sign is chosen. */
export function fmtLevel(db: number): string {
  const r = Math.round(db * 10) / 10;
  return `${sign(r)}${Math.abs(r).toFixed(1)}`;
}

/** Level of the ceiling at `steps` of full scale, in dBFS. */
export const ceilingDb = (steps: number) => 20 * Math.log10(steps / table.ceilingStepsPerFullScale);

/** A level in dBFS as text, e.g. "−3.7 dBFS". */
export const fmtDbfs = (db: number) => `${fmtLevel(db)} dBFS`;

/** The threshold's level as text, e.g. "−3.7 dBFS" at 84 steps. */
export const fmtCeiling = (steps: number) => fmtDbfs(ceilingDb(steps));

/** A linear peak (1 is full scale) in dBFS with one decimal; "−∞" for silence. */
export const fmtPeak = (peak: number) => (peak > 0 ? fmtLevel(20 * Math.log10(peak)) : `${MINUS}\u221E`);
