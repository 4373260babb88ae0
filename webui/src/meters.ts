// Drawing and dynamics of the bar meters. Heights are percentages of the meter's own height.

export interface MeterState {
  bar: { style: { height: string } } | null;
  peakEl: { style: { bottom: string } } | null;
  /** Held peak, a fraction of full scale. */
  peak: number;
  /** Frame times since the peak was last set. */
  age: number;
}

/** Frames a peak is held before it starts to fall. */
export const PEAK_HOLD_FRAMES = 90;
export const PEAK_FALL = 0.985;

/** A fraction of the meter's height as its style takes it, with one decimal. */
export const percent = (v: number) => `${(100 * v).toFixed(1)}%`;

/** Writes the bar's level `v`, `frames` frame times after the last one, and its held peak. */
export function drawMeter(meter: MeterState, v: number, frames = 1): void {
  if (!meter.bar || !meter.peakEl) return;
  meter.bar.style.height = percent(v);
  if (v >= meter.peak) {
    meter.peak = v;
    meter.age = 0;
  } else {
    const before = meter.age;
    meter.age += frames;
    const falling = meter.age - Math.max(before, PEAK_HOLD_FRAMES);
    if (falling > 0) meter.peak *= PEAK_FALL ** falling;
  }
  meter.peakEl.style.bottom = percent(meter.peak);
}

/** Over `frames` frame times, rising levels close half the gap per frame; otherwise the level
    falls by 0.88 per frame. */
export function follow(x: number, target: number, frames = 1): number {
  return target > x ? target - (target - x) * 0.5 ** frames : x * 0.88 ** frames;
}

/** Next preview level: drifts toward a random point between 0.35 and 0.7. */
export function wanderLevel(u: number, r: number): number {
  return u + (0.35 + 0.35 * r - u) * 0.07;
}

/** Preview input level at time `ms`: the wandering level with a slow wobble. */
export function previewInLevel(u: number, ms: number): number {
  return Math.max(0, u + 0.06 * Math.sin(ms / 230));
}

/** Preview output peak: the input raised by half the drive, squeezed above the ceiling, then half the output gain. */
export function previewOutPeak(o: number, driveDb: number, thresholdSteps: number, outputDb: number): number {
  const e = thresholdSteps / 128;
  const n = o * 10 ** (driveDb / 40);
  const s = Math.min(n, Math.max(e, Math.min(1, 0.85 * n)));
  return s * 10 ** (outputDb / 40);
}

/** Preview output level as the bar shows it: the peak, at most full scale. */
export function previewOutLevel(o: number, driveDb: number, thresholdSteps: number, outputDb: number): number {
  return Math.min(1, previewOutPeak(o, driveDb, thresholdSteps, outputDb));
}

/** Levels in dBFS that the meters' scale marks. */
export const SCALE_MARKS_DB = [0, -6, -12, -24, -48] as const;

/** Height of a level on a bar, 0..1 of the bar's travel: the bars are linear in amplitude. */
export const barFraction = (db: number) => 10 ** (db / 20);

/** Peaks held for the readouts until reset, and the clip light. */
export interface PeakHold {
  in: number;
  out: number;
  clipped: boolean;
}

/** True peaks held for their readouts until reset. */
export interface TruePeakHold {
  in: number;
  out: number;
}

/** Takes one pair of true peaks into the hold. */
export function holdTruePeaks(hold: TruePeakHold, inTp: number, outTp: number): void {
  hold.in = Math.max(hold.in, inTp);
  hold.out = Math.max(hold.out, outTp);
}

/** Preview true peak of a sample peak: a little above it, more where the output is clipped (the
    clipper's corners ring between the samples). */
export function previewTruePeak(peak: number, clipped: boolean): number {
  return peak * 10 ** ((clipped ? 1.2 : 0.2) / 20);
}

/** Takes one pair of peaks into the hold; the clip light comes on above full scale. */
export function holdPeaks(hold: PeakHold, inPeak: number, outPeak: number): void {
  hold.in = Math.max(hold.in, inPeak);
  hold.out = Math.max(hold.out, outPeak);
  if (outPeak > 1) hold.clipped = true;
}
