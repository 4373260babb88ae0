// Input and output bar meters with peak-hold markers.
import { useEffect, useRef } from "react";
import { eachFrame } from "./animation";
import { inJuce, onLevels } from "./bridge";
import { drawMeter, follow, previewInLevel, previewOutLevel, wanderLevel, type MeterState } from "./meters";

export interface MetersProps {
  bypassed: boolean;
  driveDb: number;
  thresholdSteps: number;
  outputDb: number;
}

export function Meters({ bypassed, driveDb, thresholdSteps, outputDb }: MetersProps) {
  const inputs = useRef({ bypassed, driveDb, thresholdSteps, outputDb });
  useEffect(() => {
    inputs.current = { bypassed, driveDb, thresholdSteps, outputDb };
  }, [bypassed, driveDb, thresholdSteps, outputDb]);

  const inBar = useRef<HTMLDivElement>(null);
  const inPeak = useRef<HTMLDivElement>(null);
  const outBar = useRef<HTMLDivElement>(null);
  const outPeak = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const meterIn: MeterState = { bar: inBar.current, peakEl: inPeak.current, peak: 0, age: 0 };
    const meterOut: MeterState = { bar: outBar.current, peakEl: outPeak.current, peak: 0, age: 0 };
    let newest = { in: 0, out: 0 };
    let d = 0;
    let f = 0;
    let u = 0.4;
    const stopLevels = onLevels((levels) => {
      newest = levels;
    });

    const stopFrames = eachFrame((now: number) => {
      if (inJuce) {
        d = follow(d, Math.min(1, newest.in));
        f = follow(f, Math.min(1, newest.out));
        drawMeter(meterIn, d);
        drawMeter(meterOut, f);
      } else {
        const { bypassed, driveDb, thresholdSteps, outputDb } = inputs.current;
        u = wanderLevel(u, Math.random());
        const o = previewInLevel(u, now);
        drawMeter(meterIn, o);
        drawMeter(meterOut, bypassed ? o : previewOutLevel(o, driveDb, thresholdSteps, outputDb));
      }
    });

    return () => {
      stopFrames();
      stopLevels();
    };
  }, []);

  return (
    <div className="meter-unit">
      <div className="meter-pair">
        <div className="meter-col">
          <div className="meter" id="meter-in">
            <div className="bar" ref={inBar} />
            <div className="peak" ref={inPeak} />
          </div>
          <div className="meter-label">In</div>
        </div>
        <div className="meter-col">
          <div className="meter" id="meter-out">
            <div className="bar" ref={outBar} />
            <div className="peak" ref={outPeak} />
          </div>
          <div className="meter-label">Out</div>
        </div>
      </div>
    </div>
  );
}
