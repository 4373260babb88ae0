import { describe, expect, it } from "vitest";
import {
  SCALE_MARKS_DB,
  barFraction,
  drawMeter,
  follow,
  holdPeaks,
  holdTruePeaks,
  previewTruePeak,
  previewOutLevel,
  previewOutPeak,
  type MeterState,
  type PeakHold,
  type TruePeakHold,
} from "../../src/meters";

function meter(): MeterState & { bar: { style: { height: string } }; peakEl: { style: { bottom: string } } } {
  return { bar: { style: { height: "" } }, peakEl: { style: { bottom: "" } }, peak: 0, age: 0 };
}

describe("drawMeter", () => {
  it("writes the bar height and the peak offset with one decimal", () => {
    const m = meter();
    drawMeter(m, Math.min(1, 1.7));
    expect([m.bar.style.height, m.peakEl.style.bottom]).toEqual(["100.0%", "100.0%"]);
  });

  it("holds a peak for 90 lower frames, then lets it fall by 0.985 per frame", () => {
    const m = meter();
    drawMeter(m, 0.8);
    for (let i = 0; i < 90; i++) drawMeter(m, 0.2);
    expect(m.peakEl.style.bottom).toBe("80.0%");
    drawMeter(m, 0.2);
    expect(m.peak).toBeCloseTo(0.8 * 0.985, 12);
    drawMeter(m, 0.2);
    expect(m.peak).toBeCloseTo(0.8 * 0.985 ** 2, 12);
  });

  it("counts the frame times between two levels, whole or not, as single frames", () => {
    const stepped = meter();
    const jumped = meter();
    drawMeter(stepped, 0.8);
    drawMeter(jumped, 0.8);
    for (let i = 0; i < 100; i++) drawMeter(stepped, 0.2);
    for (let i = 0; i < 40; i++) drawMeter(jumped, 0.2, 2.5);
    expect(jumped.age).toBe(100);
    expect(jumped.peak).toBeCloseTo(stepped.peak, 12);
    expect(follow(0, 0.8, 3)).toBeCloseTo(follow(follow(follow(0, 0.8), 0.8), 0.8), 12);
    expect(follow(0.7, 0, 2)).toBeCloseTo(0.7 * 0.88 * 0.88, 12);
  });

  it("a level equal to the held peak restarts the hold", () => {
    const m = meter();
    drawMeter(m, 0.5);
    for (let i = 0; i < 80; i++) drawMeter(m, 0.1);
    drawMeter(m, 0.5);
    expect(m.age).toBe(0);
    for (let i = 0; i < 90; i++) drawMeter(m, 0.1);
    expect(m.peak).toBe(0.5);
  });

  it("does nothing without its elements", () => {
    const m: MeterState = { bar: null, peakEl: null, peak: 0, age: 0 };
    drawMeter(m, 0.5);
    expect(m.peak).toBe(0);
  });
});

describe("follow", () => {
  it("closes half the gap on a rise and falls by 0.88 otherwise", () => {
    const m = meter();
    let d = 0;
    const heights: string[] = [];
    for (const target of [0.8, 0.8, 0.8, 0, 0]) {
      drawMeter(m, (d = follow(d, target)));
      heights.push(m.bar.style.height);
    }
    expect(heights).toEqual(["40.0%", "60.0%", "70.0%", "61.6%", "54.2%"]);
  });
});

describe("preview output level", () => {
  it.each([
    [0.5, 0, 1, 0, 0.425],
    [0.5, 0, 1, 12, Math.min(1, 0.425 * 10 ** 0.3)],
    [0.3, 0, 127, 0, 0.3],
    [0.9, 12, 100, 0, 1],
  ])("input %d, drive %d, threshold %d, output %d gives %d", (o, drive, steps, out, expected) => {
    expect(previewOutLevel(o, drive, steps, out)).toBeCloseTo(expected, 12);
  });
});

describe("held true peaks", () => {
  it("holds the highest of each side until reset", () => {
    const hold: TruePeakHold = { in: 0, out: 0 };
    holdTruePeaks(hold, 0.5, 1.1);
    holdTruePeaks(hold, 0.7, 0.2);
    expect(hold).toEqual({ in: 0.7, out: 1.1 });
  });

  it("previews a true peak above the sample peak, further where the output is clipped", () => {
    expect(previewTruePeak(0.5, false)).toBeGreaterThan(0.5);
    expect(previewTruePeak(0.5, true)).toBeGreaterThan(previewTruePeak(0.5, false));
  });
});

describe("held peaks and the clip light", () => {
  it("holds the highest peaks and lights only above full scale", () => {
    const hold: PeakHold = { in: 0, out: 0, clipped: false };
    holdPeaks(hold, 0.5, 0.9);
    holdPeaks(hold, 0.2, 1);
    expect(hold).toEqual({ in: 0.5, out: 1, clipped: false });
    holdPeaks(hold, 0.3, 1.01);
    holdPeaks(hold, 0, 0);
    expect(hold).toEqual({ in: 0.5, out: 1.01, clipped: true });
  });

  it("places the scale's marks where the bar stands at that level", () => {
    expect(SCALE_MARKS_DB.map((db) => barFraction(db).toFixed(3))).toEqual([
      "1.000",
      "0.501",
      "0.251",
      "0.063",
      "0.004",
    ]);
  });

  it("lets the preview's output peak pass full scale while its bar stops there", () => {
    expect(previewOutPeak(0.9, 0, 127, 12)).toBeGreaterThan(1);
    expect(previewOutLevel(0.9, 0, 127, 12)).toBe(1);
  });
});
