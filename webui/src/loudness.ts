// Loudness texts and the preview's simulated loudness.
import { MINUS, sign } from "./format";

/** Readings at or below this are silence (the meter's floor, the standard's absolute gate). */
export const LOUDNESS_FLOOR = -70;

const DASH = "\u2013";
const PLUS_MINUS = "\u00B1";

const audible = (lufs: number | null): lufs is number => lufs !== null && lufs > LOUDNESS_FLOOR;

/** "−14.2", or a dash for silence or no reading. */
export function lufsText(lufs: number | null): string {
  return audible(lufs) ? `${lufs < 0 ? MINUS : ""}${Math.abs(lufs).toFixed(1)}` : DASH;
}

/** Out − in in LU, always with a sign ("+2.1", "−0.4", "±0.0"); a dash unless both are audible. */
export function differenceText(inLufs: number | null, outLufs: number | null): string {
  if (!audible(inLufs) || !audible(outLufs)) return DASH;
  const d = Math.round((outLufs - inLufs) * 10) / 10;
  return `${d === 0 ? PLUS_MINUS : sign(d)}${Math.abs(d).toFixed(1)}`;
}

/** Preview input loudness: about −18 LUFS, drifting slowly with the wandering level `u` (0.35..0.7). */
export function previewInLoudness(u: number, ms: number): number {
  return -18 + 6 * (u - 0.5) + 0.8 * Math.sin(ms / 1700);
}

/** Preview output loudness: the input raised by the drive, less what the clipper takes off the
    peaks above the ceiling (loudness drops far less than the peaks), plus the output gain. */
export function previewOutLoudness(inLufs: number, driveDb: number, thresholdSteps: number, outputDb: number): number {
  const ceilingDb = 20 * Math.log10(thresholdSteps / 128);
  // A programme near −18 LUFS peaks about 12 dB higher.
  const peakDb = inLufs + 12 + driveDb;
  const over = Math.max(0, peakDb - ceilingDb);
  return inLufs + driveDb - 0.35 * over + outputDb;
}
