// Preview mode's stand-in for the plug-in's "levels" events: a simulated programme through the
// clipper with the page's own settings, sent at the plug-in's rate with the plug-in's fields, so
// that the displays cannot tell the difference.
import { CURVE_FN, dbToGain, previewReductionAt } from "./curves";
import { previewInLoudness, previewOutLoudness } from "./loudness";
import { previewInLevel, previewOutPeak, previewTruePeak, wanderLevel } from "./meters";
import { CEILING_STEPS, CURVE_CHIPS, PARAMS } from "./tables";

/** The plug-in's editor sends "levels" every 33 ms at most. */
export const LEVELS_INTERVAL_MS = 33;

/** The settings the simulation plays with, in the parameters' own units. */
export interface PreviewSettings {
  driveDb: number;
  thresholdSteps: number;
  curve: number;
  outputDb: number;
  bypass: boolean;
}

/** A "levels" payload as the plug-in sends it. */
export interface LevelsPayload {
  in: number;
  out: number;
  gr: number;
  inTp: number;
  outTp: number;
  inLufsM: number;
  inLufsS: number;
  outLufsM: number;
  outLufsS: number;
}

/** The hits' peak before the drive: below the default threshold, so that the default settings
    reduce nothing. */
const HIT_PEAK = 0.75;

/**
 * The simulation: each call gives the payload at time `ms`. The input peak is a wandering level
 * with a slow wobble; the output is its squeeze by the drive, the ceiling and the output gain; the
 * gain reduction is the curve's answer to a hit every 600 ms (a decaying one, as a drum's); the
 * true peaks lie a little above the sample peaks (more where the output is clipped), and the
 * loudness is the page's own estimate (momentary as short-term). Bypass passes the input.
 */
export function previewSignal(random: () => number = Math.random) {
  let level = 0.4;
  let loudnessLevel = 0.5;
  return (ms: number, s: PreviewSettings): LevelsPayload => {
    level = wanderLevel(level, random());
    loudnessLevel = wanderLevel(loudnessLevel, random());
    const peak = previewInLevel(level, ms);
    const inLufs = previewInLoudness(loudnessLevel, ms);
    const inTp = previewTruePeak(peak, false);
    const loudness = (outLufs: number) => ({ inLufsM: inLufs, inLufsS: inLufs, outLufsM: outLufs, outLufsS: outLufs });
    if (s.bypass) return { in: peak, out: peak, gr: 0, inTp, outTp: inTp, ...loudness(inLufs) };

    const fn = CURVE_FN[CURVE_CHIPS[s.curve]?.key ?? "fl"];
    const t = s.thresholdSteps / CEILING_STEPS;
    const out = previewOutPeak(peak, s.driveDb, s.thresholdSteps, s.outputDb);
    return {
      in: peak,
      out,
      gr: previewReductionAt(fn, ms, HIT_PEAK * dbToGain(s.driveDb), t),
      inTp,
      outTp: previewTruePeak(out, out >= t),
      ...loudness(previewOutLoudness(inLufs, s.driveDb, s.thresholdSteps, s.outputDb)),
    };
  };
}

/**
 * Sends the simulation's payloads to `send` every LEVELS_INTERVAL_MS, with the settings read
 * through `valueOf` (a parameter's value by ID; undefined gives its default), until the returned
 * function is called. Nothing is sent while the page is hidden.
 */
export function runPreview(send: (payload: LevelsPayload) => void, valueOf: (id: string) => number | undefined) {
  const signal = previewSignal();
  const read = (id: string, def: number) => valueOf(id) ?? def;
  const timer = setInterval(() => {
    if (typeof document !== "undefined" && document.hidden) return;
    send(
      signal(performance.now(), {
        driveDb: read(PARAMS.drive.id, PARAMS.drive.def),
        thresholdSteps: read(PARAMS.threshold.id, PARAMS.threshold.def),
        curve: read("curve", 0),
        outputDb: read(PARAMS.output.id, PARAMS.output.def),
        bypass: read("bypass", 0) >= 0.5,
      }),
    );
  }, LEVELS_INTERVAL_MS);
  return () => clearInterval(timer);
}
