// "Output follows drive": a drive handle that, while the link is on, moves output by the opposite
// amount inside the same gesture, so that the level stays roughly the same for a bypass comparison.
import type { ParamHandle } from "./bridge";
import { clamp } from "./knobMath";

export interface OutputRange {
  min: number;
  max: number;
}

/** Output for a drive change of `driveChange` dB from where output stood: opposite, kept in range. */
export function followingOutput(output: number, driveChange: number, range: OutputRange): number {
  // Two decimals, as a coarse knob move sends, so that float noise never reaches the host.
  return Math.round(100 * clamp(output - driveChange, range.min, range.max)) / 100;
}

export function linkedDrive(
  drive: ParamHandle,
  output: ParamHandle,
  range: OutputRange,
  linked: () => boolean,
): ParamHandle {
  // Within a gesture output is measured from where both stood at its start, so that output
  // pinned at an end of its range comes back exactly when drive returns.
  let anchor: { drive: number; output: number } | null = null;
  return {
    getScaled: drive.getScaled,
    setScaled: (v) => {
      const before = drive.getScaled();
      drive.setScaled(v);
      if (!linked()) return;
      const after = drive.getScaled();
      if (anchor !== null) output.setScaled(followingOutput(anchor.output, after - anchor.drive, range));
      else if (after !== before) output.setScaled(followingOutput(output.getScaled(), after - before, range));
    },
    dragStarted: () => {
      drive.dragStarted();
      if (!linked()) return;
      anchor = { drive: drive.getScaled(), output: output.getScaled() };
      output.dragStarted();
    },
    dragEnded: () => {
      drive.dragEnded();
      if (anchor === null) return;
      anchor = null;
      output.dragEnded();
    },
    subscribe: drive.subscribe,
  };
}
