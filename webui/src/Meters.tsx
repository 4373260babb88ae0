// Input and output bar meters with peak-hold markers, a dB scale, held peak and true-peak readouts
// and a clip light.
import { useEffect, useRef } from "react";
import { useLiveDisplay } from "./animation";
import { fmtLevel, fmtPeak } from "./format";
import {
  SCALE_MARKS_DB,
  barFraction,
  drawMeter,
  follow,
  holdPeaks,
  holdTruePeaks,
  percent,
  type MeterState,
  type PeakHold,
  type TruePeakHold,
} from "./meters";

/** A meter drawn into plain values; its picture is what they hold. */
function meterModel(): MeterState & { bar: { style: { height: string } }; peakEl: { style: { bottom: string } } } {
  return { bar: { style: { height: percent(0) } }, peakEl: { style: { bottom: percent(0) } }, peak: 0, age: 0 };
}

export function Meters() {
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

  const lookAgain = useLiveDisplay(null, () => {
    const meterIn = meterModel();
    const meterOut = meterModel();
    let d = 0;
    let f = 0;
    return {
      area: "edge",
      update(event, frames, _now, _inputs, replayed) {
        if (event !== null) {
          const { levels, truePeaks: tp } = event;
          if (!replayed) {
            holdPeaks(hold.current, levels.in, levels.out);
            holdTruePeaks(truePeaks.current, tp.in, tp.out);
          }
          drawMeter(meterIn, (d = follow(d, Math.min(1, levels.in), frames)), frames);
          drawMeter(meterOut, (f = follow(f, Math.min(1, levels.out), frames)), frames);
        }
        const { in: heldIn, out: heldOut, clipped } = hold.current;
        return [
          meterIn.bar.style.height,
          meterIn.peakEl.style.bottom,
          meterOut.bar.style.height,
          meterOut.peakEl.style.bottom,
          fmtPeak(heldIn),
          fmtPeak(heldOut),
          fmtPeak(truePeaks.current.in),
          fmtPeak(truePeaks.current.out),
          clipped ? "on" : "",
        ];
      },
      writers: [
        ...[inBar, outBar].flatMap((bar, i) => [
          (height: string) => {
            if (bar.current) bar.current.style.height = height;
          },
          (mark: string) => {
            const peak = [inPeak, outPeak][i].current;
            if (peak) peak.style.bottom = mark;
          },
        ]),
        ...[inText, outText, inTpText, outTpText].map((button) => (text: string) => {
          if (button.current) button.current.textContent = text;
        }),
        (clipped) => clip.current?.classList.toggle("on", clipped !== ""),
      ],
    };
  });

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

  // A reset readout shows nothing held until the next levels come.
  const resetIn = () => {
    hold.current.in = 0;
    lookAgain();
  };
  const resetOut = () => {
    hold.current.out = 0;
    lookAgain();
  };
  const resetInTp = () => {
    truePeaks.current.in = 0;
    lookAgain();
  };
  const resetOutTp = () => {
    truePeaks.current.out = 0;
    lookAgain();
  };
  const clearClip = () => {
    hold.current.clipped = false;
    lookAgain();
  };

  return (
    <div className="meter-unit">
      <div className="meter-pair">
        <div className="meter-col">
          <div className="meter" id="meter-in" ref={inMeter}>
            <div className="bar" ref={inBar} style={{ height: percent(0) }} />
            <div className="peak" ref={inPeak} style={{ bottom: percent(0) }} />
          </div>
          <div className="meter-label">In</div>
        </div>
        <div className="meter-col">
          <div className="meter" id="meter-out">
            <div className="bar" ref={outBar} style={{ height: percent(0) }} />
            <div className="peak" ref={outPeak} style={{ bottom: percent(0) }} />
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
