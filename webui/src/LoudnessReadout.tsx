// Short-term loudness of input and output and their difference, so the output can be set to
// match the input's loudness by ear.
import { useRef } from "react";
import { useLiveDisplay } from "./animation";
import { type Loudness } from "./bridge";
import { differenceText, lufsText } from "./loudness";

// The texts change at most this often (ms), so that they can be read.
const TEXT_INTERVAL = 250;

const texts = (loudness: Loudness | null) => {
  const inLufs = loudness?.inShortTerm ?? null;
  const outLufs = loudness?.outShortTerm ?? null;
  return [lufsText(inLufs), lufsText(outLufs), differenceText(inLufs, outLufs)];
};

export function LoudnessReadout() {
  const inValue = useRef<HTMLSpanElement>(null);
  const outValue = useRef<HTMLSpanElement>(null);
  const diffValue = useRef<HTMLSpanElement>(null);

  useLiveDisplay(null, () => {
    let shown = texts(null);
    let shownAt = -Infinity;
    return {
      area: "edge",
      update(event, _frames, now) {
        if (event !== null && now - shownAt >= TEXT_INTERVAL) {
          shown = texts(event.loudness);
          shownAt = now;
        }
        return shown;
      },
      writers: [inValue, outValue, diffValue].map((span) => (text: string) => {
        if (span.current) span.current.textContent = text;
      }),
    };
  });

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
