// The gain-reduction history: a time-stamped list of peak reductions and its drawing as a trace
// that scrolls from right (now) to left (HISTORY_MS ago).

/** How far back the trace reaches, in milliseconds. */
export const HISTORY_MS = 3000;
/** Reduction at the bottom of the trace, in dB; deeper reductions are drawn there. */
export const HISTORY_FLOOR_DB = -12;

export interface GrSample {
  t: number;
  gr: number;
}

/** Adds a sample (gr in dB, 0 or negative) and drops those that have scrolled out of view. */
export function pushSample(samples: GrSample[], t: number, gr: number): void {
  samples.push({ t, gr: Math.min(0, gr) });
  let old = 0;
  // One sample older than the window is kept so that the trace reaches the left edge.
  while (old + 1 < samples.length && samples[old + 1].t <= t - HISTORY_MS) old++;
  if (old > 0) samples.splice(0, old);
}

/** Depth of a reduction as a fraction 0..1 of the trace's height. */
export const grDepth = (gr: number) => Math.min(1, Math.max(0, gr / HISTORY_FLOOR_DB));

/**
 * Points of the filled trace in a w × h box at time `now`: along the samples from the oldest to
 * the newest, hanging down from the top edge, closed back along the top.
 */
export function historyPoints(samples: readonly GrSample[], now: number, w: number, h: number): string {
  if (samples.length === 0) return "";
  const x = (t: number) => Math.max(0, w - ((now - t) / HISTORY_MS) * w);
  const r = (v: number) => Math.round(v * 10) / 10;
  const points = samples.map((s) => `${r(x(s.t))},${r(grDepth(s.gr) * h)}`);
  return `${r(x(samples[0].t))},0 ${points.join(" ")} ${r(x(samples[samples.length - 1].t))},0`;
}

/** The depth at which the trace of `samples` in a box `h` high lies level, as historyPoints writes
    it (to the tenth of a unit), when every sample is drawn there; else null. */
export function levelDepth(samples: readonly GrSample[], h: number): number | null {
  if (samples.length === 0) return 0;
  const depth = (s: GrSample) => Math.round(grDepth(s.gr) * h * 10) / 10;
  const first = depth(samples[0]);
  return samples.every((s) => depth(s) === first) ? first : null;
}
