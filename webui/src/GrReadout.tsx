// Small gain-reduction text in the scope's corner; fades in while the clipper works.
import { useRef } from "react";
import { useLiveDisplay } from "./animation";
import { reductionShown, reductionText, smoothReduction } from "./curves";

export interface GrReadoutProps {
  bypassed: boolean;
}

export function GrReadout({ bypassed }: GrReadoutProps) {
  const box = useRef<HTMLDivElement>(null);
  const value = useRef<HTMLSpanElement>(null);

  useLiveDisplay({ bypassed }, () => {
    let s = 0;
    return {
      area: "scope",
      update(event, frames, _now, inputs) {
        if (event !== null) s = smoothReduction(s, inputs.bypassed ? 0 : Math.min(0, event.levels.gr), frames);
        return [reductionText(s), reductionShown(s) ? "on" : ""];
      },
      writers: [
        (text) => {
          if (value.current) value.current.textContent = text;
        },
        (on) => box.current?.classList.toggle("on", on !== ""),
      ],
    };
  });

  return (
    <div id="gr-readout" ref={box} title="Peak gain reduction of the clipper">
      <span className="gr-label">GR</span>
      <span className="gr-value" ref={value}>
        0.0
      </span>
      <span className="gr-unit">dB</span>
    </div>
  );
}
