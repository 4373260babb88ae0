// Small gain-reduction text in the scope's corner; fades in while the clipper works.
import { useEffect, useRef } from "react";
import { eachFrame } from "./animation";
import { inJuce, onLevels } from "./bridge";
import { previewReduction, reductionShown, reductionText, smoothReduction } from "./curves";

export interface GrReadoutProps {
  bypassed: boolean;
  driveDb: number;
  thresholdSteps: number;
}

export function GrReadout({ bypassed, driveDb, thresholdSteps }: GrReadoutProps) {
  const inputs = useRef({ bypassed, driveDb, thresholdSteps });
  useEffect(() => {
    inputs.current = { bypassed, driveDb, thresholdSteps };
  }, [bypassed, driveDb, thresholdSteps]);

  const box = useRef<HTMLDivElement>(null);
  const value = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    let newestGr = 0;
    let s = 0;
    const stopLevels = onLevels((levels) => {
      newestGr = levels.gr;
    });

    const stopFrames = eachFrame(() => {
      const { bypassed, driveDb, thresholdSteps } = inputs.current;
      let target = 0;
      if (!bypassed) target = inJuce ? Math.min(0, newestGr) : previewReduction(driveDb, thresholdSteps);
      s = smoothReduction(s, target);
      if (value.current) value.current.textContent = reductionText(s);
      box.current?.classList.toggle("on", reductionShown(s));
    });

    return () => {
      stopFrames();
      stopLevels();
    };
  }, []);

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
