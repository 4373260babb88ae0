// Input and output bar meters with peak-hold markers, a dB scale, held peak and true-peak readouts
// and a clip light.
import { useEffect, useRef } from "react";
import { eachFrame } from "./animation";
import { inJuce, onLevels, onTruePeaks } from "./bridge";
import { fmtLevel, fmtPeak } from "./format";
import { CEILING_STEPS } from "./tables";
import {
  SCALE_MARKS_DB,
  barFraction,
  drawMeter,
  follow,
  holdPeaks,
  holdTruePeaks,
  previewInLevel,
  previewOutPeak,
  previewTruePeak,
  wanderLevel,
  type MeterState,
  type PeakHold,
  type TruePeakHold,
} from "./meters";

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
  const inMeter = useRef<HTMLDivElement>(null);
  const scale = useRef<HTMLDivElement>(null);
  const inText = useRef<HTMLButtonElement>(null);
  const outText = useRef<HTMLButtonElement>(null);
  const clip = useRef<HTMLButtonElement>(null);
  const inTpText = useRef<HTMLButtonElement>(null);
  const outTpText = useRef<HTMLButtonElement>(null);
  const hold = useRef<PeakHold>({ in: 0, out: 0, clipped: false });
  const truePeaks = useRef<TruePeakHold>({ in: 0, out: 0 });

  useEffect(() => {
    const meterIn: MeterState = { bar: inBar.current, peakEl: inPeak.current, peak: 0, age: 0 };
    const meterOut: MeterState = { bar: outBar.current, peakEl: outPeak.current, peak: 0, age: 0 };
    let newest = { in: 0, out: 0 };
    let d = 0;
    let f = 0;
    let u = 0.4;
    const stopLevels = onLevels((levels) => {
      newest = levels;
      holdPeaks(hold.current, levels.in, levels.out);
    });
    const stopTruePeaks = onTruePeaks((peaks) => holdTruePeaks(truePeaks.current, peaks.in, peaks.out));

    const show = (el: HTMLElement | null, text: string) => {
      if (el && el.textContent !== text) el.textContent = text;
    };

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
        const out = bypassed ? o : previewOutPeak(o, driveDb, thresholdSteps, outputDb);
        holdPeaks(hold.current, o, out);
        const ceiling = thresholdSteps / CEILING_STEPS;
        holdTruePeaks(
          truePeaks.current,
          previewTruePeak(o, false),
          bypassed ? previewTruePeak(o, false) : previewTruePeak(out, out >= ceiling),
        );
        drawMeter(meterIn, o);
        drawMeter(meterOut, Math.min(1, out));
      }
      show(inText.current, fmtPeak(hold.current.in));
      show(outText.current, fmtPeak(hold.current.out));
      show(inTpText.current, fmtPeak(truePeaks.current.in));
      show(outTpText.current, fmtPeak(truePeaks.current.out));
      clip.current?.classList.toggle("on", hold.current.clipped);
    });

    return () => {
      stopFrames();
      stopLevels();
      stopTruePeaks();
    };
  }, []);

  // The scale stands beside the input bar, as tall as the bar's box; the bars' height follows the
  // panel's layout, which only the fonts can change.
  useEffect(() => {
    const meter = inMeter.current;
    const box = scale.current;
    if (meter === null || box === null) return;
    const place = () => {
      box.style.top = `${meter.offsetTop}px`;
      box.style.height = `${meter.offsetHeight}px`;
    };
    place();
    const observer = new ResizeObserver(place);
    observer.observe(meter);
    return () => observer.disconnect();
  }, []);

  const resetIn = () => {
    hold.current.in = 0;
  };
  const resetOut = () => {
    hold.current.out = 0;
  };
  const resetInTp = () => {
    truePeaks.current.in = 0;
  };
  const resetOutTp = () => {
    truePeaks.current.out = 0;
  };
  const clearClip = () => {
    hold.current.clipped = false;
  };

  return (
    <div className="meter-unit">
      <div className="meter-pair">
        <div className="meter-col">
          <div className="meter" id="meter-in" ref={inMeter}>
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
        <div className="meter-scale" ref={scale} aria-hidden="true">
          {SCALE_MARKS_DB.map((db) => (
            // The bar's own box lies 1px inside the meter's border.
            <span key={db} style={{ bottom: `calc(1px + ${barFraction(db)} * (100% - 2px))` }}>
              {fmtLevel(db).replace(/\.0$/, "")}
            </span>
          ))}
        </div>
      </div>
      <div className="meter-top">
        <button id="clip" ref={clip} title="Output above 0 dBFS (click to clear)" onClick={clearClip}>
          Clip
        </button>
        <div className="meter-peaks">
          <button id="meter-in-peak" ref={inText} title="Input peak in dBFS (click to reset)" onClick={resetIn}>
            {fmtPeak(0)}
          </button>
          <button id="meter-out-peak" ref={outText} title="Output peak in dBFS (click to reset)" onClick={resetOut}>
            {fmtPeak(0)}
          </button>
        </div>
      </div>
      <div className="meter-peaks true-peaks">
        <button id="meter-in-tp" ref={inTpText} title="Input true peak in dBTP (click to reset)" onClick={resetInTp}>
          {fmtPeak(0)}
        </button>
        <button
          id="meter-out-tp"
          ref={outTpText}
          title="Output true peak in dBTP (click to reset)"
          onClick={resetOutTp}
        >
          {fmtPeak(0)}
        </button>
      </div>
    </div>
  );
}
