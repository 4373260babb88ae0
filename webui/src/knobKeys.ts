// What each key does to a knob: the value it asks for, or null for a key the knob leaves alone.
import { wheelIncrement, type KnobRange } from "./knobMath";

/** Steps of one page key. */
export const PAGE_STEPS = 10;

export interface KeyPress {
  key: string;
  shiftKey: boolean;
}

/**
 * Arrows move by the wheel's step (with Shift its fine step, never finer than a stepped knob's
 * own step), page keys by ten steps, Home and End to the range's ends, Delete and Backspace to
 * the default.
 */
export function keyTarget(range: KnobRange, value: number, { key, shiftKey }: KeyPress): number | null {
  const inc = Math.max(range.step, wheelIncrement(range, shiftKey));
  switch (key) {
    case "ArrowUp":
    case "ArrowRight":
      return value + inc;
    case "ArrowDown":
    case "ArrowLeft":
      return value - inc;
    case "PageUp":
      return value + PAGE_STEPS * wheelIncrement(range, false);
    case "PageDown":
      return value - PAGE_STEPS * wheelIncrement(range, false);
    case "Home":
      return range.min;
    case "End":
      return range.max;
    case "Delete":
    case "Backspace":
      return range.def;
    default:
      return null;
  }
}
