// The link on preview-mode handles (the bridge's own local values).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { followingOutput, linkedDrive } from "../../src/outputLink";
import { PARAMS } from "../../src/tables";

type Bridge = typeof import("../../src/bridge");
let bridge: Bridge;

beforeEach(async () => {
  const initialisationData = {
    __juce__sliders: [],
    __juce__toggles: [],
    __juce__comboBoxes: [],
    __juce__functions: [],
  };
  vi.stubGlobal("window", { __JUCE__: { postMessage: () => {}, initialisationData } });
  vi.resetModules();
  bridge = await import("../../src/bridge");
});

afterEach(() => {
  vi.unstubAllGlobals();
});

function setUp(output0: number, on: boolean) {
  const drive = bridge.localParam(0);
  const output = bridge.localParam(output0);
  let linked = on;
  const knob = linkedDrive(drive, output, PARAMS.output, () => linked);
  const gesture = (...values: number[]) => {
    knob.dragStarted();
    for (const v of values) knob.setScaled(v);
    knob.dragEnded();
  };
  return { drive, output, knob, gesture, link: (b: boolean) => (linked = b) };
}

describe("output follows drive", () => {
  it.each([
    [0, [6], true, 6, -6],
    [0, [6], false, 6, 0],
    [-1, [3, 4.8], true, 4.8, -5.8],
    [0, [-6], true, -6, 6],
    // Output stops at its end and comes back exactly when drive returns within the gesture.
    [-10, [10, 0.5], true, 0.5, -10.5],
    [-10, [10], true, 10, -12],
  ])("output %d, drive to %j (link %s): drive %d, output %d", (out0, values, on, drive, output) => {
    const s = setUp(out0, on);
    s.gesture(...values);
    expect([s.drive.getScaled(), s.output.getScaled()]).toEqual([drive, output]);
  });

  it("moves output inside the drive's gesture, and only while linked", () => {
    const s = setUp(0, true);
    const seen: string[] = [];
    const spy = (name: string, handle: { dragStarted(): void; dragEnded(): void }) => {
      const [start, end] = [handle.dragStarted, handle.dragEnded];
      handle.dragStarted = () => (seen.push(`${name} start`), start());
      handle.dragEnded = () => (seen.push(`${name} end`), end());
    };
    spy("drive", s.drive);
    spy("output", s.output);
    s.output.subscribe(() => seen.push(`output ${s.output.getScaled()}`));
    s.gesture(2);
    s.link(false);
    s.gesture(3);
    expect(seen).toEqual([
      "drive start",
      "output start",
      "output -2",
      "drive end",
      "output end",
      "drive start",
      "drive end",
    ]);
  });

  it("follows a change outside a gesture (the wheel) by the step drive made", () => {
    const s = setUp(1, true);
    s.knob.setScaled(0.63);
    s.knob.setScaled(1.26);
    expect(s.output.getScaled()).toBe(-0.26);
  });

  it.each([
    [0, 3, -3],
    [11, -4, 12],
    [0.1, 0.333, -0.23],
  ])("output %d after drive moved %d is %d", (out, change, expected) => {
    expect(followingOutput(out, change, PARAMS.output)).toBe(expected);
  });
});
