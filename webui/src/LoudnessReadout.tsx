// Short-term loudness of input and output and their difference, so the output can be set to
// match the input's loudness by ear.
import { useEffect, useRef } from "react";
import { eachFrame } from "./animation";
import { inJuce, onLoudness, type Loudness } from "./bridge";
import { differenceText, lufsText, previewInLoudness, previewOutLoudness } from "./loudness";
import { wanderLevel } from "./meters";

export interface LoudnessReadoutProps {
  bypassed: boolean;
  driveDb: number;
  thresholdSteps: number;
  outputDb: number;
}

// The page redraws at the display's rate; loudness texts change at most this often (ms).
const TEXT_INTERVAL = 250;

export function LoudnessReadout({ bypassed, driveDb, thresholdSteps, outputDb }: LoudnessReadoutProps) {
  const inputs = useRef({ bypassed, driveDb, thresholdSteps, outputDb });
  useEffect(() => {
    inputs.current = { bypassed, driveDb, thresholdSteps, outputDb };
  }, [bypassed, driveDb, thresholdSteps, outputDb]);

  const inValue = useRef<HTMLSpanElement>(null);
  const outValue = useRef<HTMLSpanElement>(null);
  const diffValue = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    let newest: Loudness | null = null;
    let u = 0.5;
    let shownAt = -Infinity;
    const stopLoudness = onLoudness((loudness) => {
      newest = loudness;
    });

    const stopFrames = eachFrame((now: number) => {
      if (now - shownAt < TEXT_INTERVAL) return;
      shownAt = now;
      let inLufs: number | null;
      let outLufs: number | null;
      if (inJuce) {
        inLufs = newest?.inShortTerm ?? null;
        outLufs = newest?.outShortTerm ?? null;
      } else {
        const { bypassed, driveDb, thresholdSteps, outputDb } = inputs.current;
        u = wanderLevel(u, Math.random());
        inLufs = previewInLoudness(u, now);
        outLufs = bypassed ? inLufs : previewOutLoudness(inLufs, driveDb, thresholdSteps, outputDb);
      }
      if (inValue.current) inValue.current.textContent = lufsText(inLufs);
      if (outValue.current) outValue.current.textContent = lufsText(outLufs);
      if (diffValue.current) diffValue.current.textContent = differenceText(inLufs, outLufs);
    });

    return () => {
      stopFrames();
      stopLoudness();
    };
  }, []);

  // Each label stands with its value and unit, the groups apart, so that no value reads as the
  // next label's.
  return (
    <div id="loudness" title="Short-term loudness (3 s) of input and output, and output minus input">
      <span className="loud-group">
        <span className="loud-label">In</span>
        <span className="loud-value" id="loudness-in" ref={inValue}>
          {"\u2013"}
        </span>
        <span className="loud-unit">LUFS</span>
      </span>
      <span className="loud-group">
        <span className="loud-label">Out</span>
        <span className="loud-value" id="loudness-out" ref={outValue}>
          {"\u2013"}
        </span>
        <span className="loud-unit">LUFS</span>
      </span>
      <span className="loud-group">
        <span className="loud-label">{"\u0394"}</span>
        <span className="loud-value" id="loudness-diff" ref={diffValue}>
          {"\u2013"}
        </span>
        <span className="loud-unit">LU</span>
      </span>
    </div>
  );
}
