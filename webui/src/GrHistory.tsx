// The last three seconds of peak gain reduction as a trace along the bottom of the scope.
import { useRef } from "react";
import { useLiveDisplay } from "./animation";
import { HISTORY_MS, historyPoints, levelDepth, pushSample, type GrSample } from "./grHistory";

const W = 288;
const H = 30;

export function GrHistory() {
  const trace = useRef<SVGPolygonElement>(null);

  useLiveDisplay(null, () => {
    const samples: GrSample[] = [];
    let points = "";
    // A trace at one depth all along changes nothing seen as it scrolls: a flat one (no
    // reduction) stays as it was when it went flat, and one that fills the box's width is drawn
    // as the plain band it is.
    let wasFlat = true;
    return {
      area: "scope",
      update(event, _frames, now) {
        if (event === null) return [points];
        pushSample(samples, now, event.levels.gr);
        const depth = levelDepth(samples, H);
        const full = samples[0].t <= now - HISTORY_MS;
        if (depth === null || (depth > 0 && !full) || (depth === 0 && !wasFlat))
          points = historyPoints(samples, now, W, H);
        else if (depth > 0) points = `0,0 0,${depth} ${W},${depth} ${W},0`;
        wasFlat = depth === 0;
        return [points];
      },
      writers: [(drawn) => trace.current?.setAttribute("points", drawn)],
    };
  });

  return (
    <svg id="gr-history" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" aria-hidden="true">
      <line className="gr-history-zero" x1={0} y1={0.5} x2={W} y2={0.5} />
      <polygon className="gr-history-trace" ref={trace} points="" />
    </svg>
  );
}
