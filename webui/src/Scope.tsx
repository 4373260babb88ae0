// Transfer-curve plot with the moving operating point and its mirror.
import { useMemo, useRef } from "react";
import { useLiveDisplay } from "./animation";
import {
  CURVE_FN,
  SH,
  SW,
  XMAX,
  YMAX,
  curvePath,
  dbToGain,
  deltaPath,
  followInput,
  shownOutput,
  sx,
  sy,
} from "./curves";
import { fmtCeiling, fmtDbfs } from "./format";
import { GlowFilter } from "./GlowFilter";
import type { CurveKey } from "./tables";
import { curveLimit, reachDb, thresholdKind } from "./thresholdLevel";

export interface ScopeProps {
  curve: CurveKey;
  thresholdSteps: number;
  driveDb: number;
  /** The output gain: it sets the highest level the output reaches, marked at the curve's limit. */
  outputDb: number;
  delta: boolean;
}

/** A coordinate of a dot as it is drawn: to a hundredth of a unit, so that a settling envelope
    comes to rest on the page. */
const coordinate = (v: number) => String(Math.round(v * 100) / 100);

const DOT_R = 3;
const DOT_BLUR = 5;
/** The room for a dot's glow on every side, in widths of the dot (2 DOT_R): over three standard
    deviations of its blur (DOT_BLUR / 2). */
const DOT_GLOW_MARGIN = 1.5;
const GUIDE = "rgba(236,231,222,0.10)";
const AXIS = "rgba(236,231,222,0.07)";
/** The threshold mark's distance from its line and its baseline; the highest level's mark stands
    higher above its line, clear of the operating point riding there. */
const MARK_GAP = 3;
const MARK_TOP = 10;
const REACH_GAP = 6;

export function Scope({ curve, thresholdSteps, driveDb, outputDb, delta }: ScopeProps) {
  const fn = CURVE_FN[curve] ?? CURVE_FN.fl;
  const t = thresholdSteps / 128;
  const key = CURVE_FN[curve] ? curve : "fl";
  const limit = curveLimit(key, t);
  const curveD = useMemo(() => curvePath(fn, t), [fn, t]);
  const deltaD = useMemo(() => (delta ? deltaPath(fn, t) : ""), [fn, t, delta]);

  const dot = useRef<SVGCircleElement>(null);
  const mirror = useRef<SVGCircleElement>(null);

  useLiveDisplay({ curve, thresholdSteps, driveDb, delta }, () => {
    let envelope = 0;
    return {
      area: "scope",
      update(event, frames, _now, inputs) {
        if (event !== null) envelope = followInput(envelope, event.levels.in, frames);
        const fn = CURVE_FN[inputs.curve] ?? CURVE_FN.fl;
        const t = inputs.thresholdSteps / 128;
        const x = Math.min(XMAX, dbToGain(inputs.driveDb) * envelope);
        return [
          coordinate(sx(x)),
          coordinate(sy(shownOutput(fn, x, t, inputs.delta))),
          coordinate(sx(-x)),
          coordinate(sy(shownOutput(fn, -x, t, inputs.delta))),
        ];
      },
      writers: [
        (cx) => dot.current?.setAttribute("cx", cx),
        (cy) => dot.current?.setAttribute("cy", cy),
        (cx) => mirror.current?.setAttribute("cx", cx),
        (cy) => mirror.current?.setAttribute("cy", cy),
      ],
    };
  });

  // The curve's glow may cover the whole plot and more (the scope's frame clips it anyway); a
  // dot's only its surroundings, so that a moving dot repaints little of the scope.
  const area = { x: -SW / 2, y: -SH / 2, width: 2 * SW, height: 2 * SH };
  const around = {
    x: -DOT_GLOW_MARGIN,
    y: -DOT_GLOW_MARGIN,
    width: 1 + 2 * DOT_GLOW_MARGIN,
    height: 1 + 2 * DOT_GLOW_MARGIN,
  };
  return (
    <svg id="scope" viewBox={`0 0 ${SW} ${SH}`}>
      <defs>
        <GlowFilter id="scope-curve-glow" blur={6} colour="rgb(0,253,220)" opacity={0.5} {...area} />
        <GlowFilter id="scope-dot-glow" blur={DOT_BLUR} colour="rgb(0,253,220)" opacity={0.9} {...around} boxUnits />
      </defs>
      <line
        x1={sx(-XMAX)}
        y1={sy(-XMAX)}
        x2={sx(XMAX)}
        y2={sy(XMAX)}
        stroke={GUIDE}
        strokeWidth={1}
        strokeDasharray="3 4"
      />
      <line x1={sx(-XMAX)} y1={sy(0)} x2={sx(XMAX)} y2={sy(0)} stroke={AXIS} strokeWidth={1} />
      <line x1={sx(0)} y1={sy(-YMAX)} x2={sx(0)} y2={sy(YMAX)} stroke={AXIS} strokeWidth={1} />
      <line x1={0} y1={sy(1)} x2={SW} y2={sy(1)} stroke={GUIDE} strokeWidth={1} strokeDasharray="2 5" />
      <line x1={0} y1={sy(-1)} x2={SW} y2={sy(-1)} stroke={GUIDE} strokeWidth={1} strokeDasharray="2 5" />
      <line x1={sx(t)} y1={sy(-YMAX)} x2={sx(t)} y2={sy(YMAX)} stroke="rgba(0,253,220,0.15)" strokeWidth={1} />
      <line x1={sx(-t)} y1={sy(-YMAX)} x2={sx(-t)} y2={sy(YMAX)} stroke="rgba(0,253,220,0.15)" strokeWidth={1} />
      {/* What the threshold is (a knee or a ceiling) left of its line, and the highest level the
          output reaches just above the curve's limit, at the right. */}
      <text id="scope-ceiling" className="ceiling-mark" x={sx(t) - MARK_GAP} y={MARK_TOP} textAnchor="end">
        {`${thresholdKind(key)} ${fmtCeiling(thresholdSteps)}`}
      </text>
      <text id="scope-max" className="ceiling-mark" x={sx(XMAX)} y={sy(limit) - REACH_GAP} textAnchor="end">
        {`max ${fmtDbfs(reachDb(key, thresholdSteps, outputDb))}`}
      </text>
      {delta && <path d={deltaD} fill="rgba(0,253,220,0.13)" stroke="none" />}
      <path d={curveD} fill="none" stroke="var(--accent)" strokeWidth={2} filter="url(#scope-curve-glow)" />
      {/* Placed at rest from the start: the first frame never shows them at the drawing's origin. */}
      <circle ref={dot} cx={sx(0)} cy={sy(0)} r={DOT_R} fill="var(--text-hi)" filter="url(#scope-dot-glow)" />
      <circle
        ref={mirror}
        cx={sx(0)}
        cy={sy(0)}
        r={DOT_R}
        fill="var(--text-hi)"
        opacity={0.6}
        filter="url(#scope-dot-glow)"
      />
    </svg>
  );
}
