// What the threshold's level is for each curve, and the highest level the output can reach.
import { CURVE_FN } from "./curves";
import { CEILING_STEPS, type CurveKey } from "./tables";

/** Hard clipping stops at the threshold: a ceiling. The soft curves only begin to bend there (a
    knee) and go on rising towards full scale. */
export type ThresholdKind = "knee" | "ceiling";

export const thresholdKind = (curve: CurveKey): ThresholdKind => (curve === "hard" ? "ceiling" : "knee");

/** An input far above anything the drive can make: the curve has reached its limit there. */
const FAR_ABOVE = 1e9;

/** Where the curve goes for ever louder input (0 < t < 1 the threshold): t for hard clipping,
    full scale (approached, never reached) for the soft curves. */
export const curveLimit = (curve: CurveKey, t: number) => CURVE_FN[curve](FAR_ABOVE, t);

/** The highest output level in dBFS: the curve's limit raised or lowered by the output gain. */
export function reachDb(curve: CurveKey, thresholdSteps: number, outputDb: number): number {
  return 20 * Math.log10(curveLimit(curve, thresholdSteps / CEILING_STEPS)) + outputDb;
}
