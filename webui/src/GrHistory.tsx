// The last three seconds of peak gain reduction as a trace along the bottom of the scope.
import { useEffect, useRef } from "react";
import { eachFrame } from "./animation";
import { inJuce, onLevels } from "./bridge";
import { CURVE_FN, dbToGain, previewReductionAt } from "./curves";
import { historyPoints, pushSample, type GrSample } from "./grHistory";
import type { CurveKey } from "./tables";

export interface GrHistoryProps {
  bypassed: boolean;
  curve: CurveKey;
  driveDb: number;
  thresholdSteps: number;
}

const W = 288;
const H = 30;

export function GrHistory({ bypassed, curve, driveDb, thresholdSteps }: GrHistoryProps) {
  const inputs = useRef({ bypassed, curve, driveDb, thresholdSteps });
  useEffect(() => {
    inputs.current = { bypassed, curve, driveDb, thresholdSteps };
  }, [bypassed, curve, driveDb, thresholdSteps]);

  const trace = useRef<SVGPolygonElement>(null);

  useEffect(() => {
    const samples: GrSample[] = [];
    // The deepest reduction reported since the last frame: events and frames do not keep step.
    let deepest: number | null = null;
    const stopLevels = onLevels((levels) => {
      deepest = Math.min(deepest ?? 0, levels.gr);
    });

    const stopFrames = eachFrame((now: number) => {
      const { bypassed, curve, driveDb, thresholdSteps } = inputs.current;
      let gr = 0;
      if (inJuce) {
        if (deepest === null && samples.length > 0) gr = samples[samples.length - 1].gr;
        else gr = deepest ?? 0;
        deepest = null;
      } else if (!bypassed) {
        gr = previewReductionAt(CURVE_FN[curve] ?? CURVE_FN.fl, now, dbToGain(driveDb), thresholdSteps / 128);
      }
      pushSample(samples, now, gr);
      trace.current?.setAttribute("points", historyPoints(samples, now, W, H));
    });

    return () => {
      stopFrames();
      stopLevels();
    };
  }, []);

  return (
    <svg id="gr-history" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" aria-hidden="true">
      <line className="gr-history-zero" x1={0} y1={0.5} x2={W} y2={0.5} />
      <polygon className="gr-history-trace" ref={trace} points="" />
    </svg>
  );
}
