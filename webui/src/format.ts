// Value texts. Negative numbers use the minus sign U+2212, never a hyphen.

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

/** Mono-low position 0..1 as the crossover frequency, 20 Hz to 400 Hz exponentially. */
export const fmtMonoLow = (v: number) => (v < 0.03 ? "OFF" : `${Math.round(20 * 20 ** v)} Hz`);
