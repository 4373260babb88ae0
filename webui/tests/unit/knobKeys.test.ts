import { describe, expect, it } from "vitest";
import { keyTarget, PAGE_STEPS } from "../../src/knobKeys";
import { commitValue } from "../../src/knobMath";
import { PARAMS, type KnobKey } from "../../src/tables";

const press = (key: string, shiftKey = false) => ({ key, shiftKey });

// Each key on each knob kind from a value inside the range: the value the knob then holds.
const CASES: [KnobKey, number, string, boolean, number][] = [
  ["drive", 0, "ArrowUp", false, 0.63],
  ["drive", 0, "ArrowRight", false, 0.63],
  ["drive", 0, "ArrowDown", false, -0.62],
  ["drive", 0, "ArrowLeft", false, -0.62],
  ["drive", 0, "ArrowUp", true, 0.15625],
  ["drive", 0, "PageUp", false, 6.25],
  ["drive", 0, "PageDown", false, -6],
  ["drive", 3, "Home", false, -6],
  ["drive", 3, "End", false, 24],
  ["drive", 3, "Delete", false, 0],
  ["drive", 3, "Backspace", false, 0],
  ["threshold", 100, "ArrowUp", false, 101],
  ["threshold", 100, "ArrowDown", true, 99],
  ["threshold", 100, "PageUp", false, 110],
  ["threshold", 120, "PageUp", false, 127],
  ["threshold", 100, "Home", false, 1],
  ["threshold", 50, "Delete", false, 100],
  ["output", 0, "ArrowLeft", false, -0.5],
  ["output", 0, "ArrowRight", true, 0.125],
  ["output", 0, "End", false, 12],
  ["mix", 100, "ArrowUp", false, 100],
  ["mix", 100, "ArrowDown", false, 97.92],
  ["mix", 50, "PageDown", false, 29.17],
  ["mix", 20, "Backspace", false, 100],
  ["monolow", 0, "ArrowUp", false, 0.02],
  ["monolow", 0.5, "ArrowUp", true, 0.5 + 1 / 192],
  ["monolow", 0.5, "End", false, 1],
  ["monolow", 0.5, "Delete", false, 0],
];

describe("knob keys", () => {
  it.each(CASES)("%s at %d, %s (Shift %s) gives %d", (key, from, name, shift, to) => {
    const spec = PARAMS[key];
    const target = keyTarget(spec, from, press(name, shift));
    expect(target).not.toBeNull();
    expect(commitValue(spec, target!, shift)).toBeCloseTo(to, 12);
  });

  it.each(["Enter", "Tab", " ", "a", "Escape"])("leaves %j to others", (name) => {
    expect(keyTarget(PARAMS.drive, 0, press(name))).toBeNull();
  });

  it("pages by ten wheel steps", () => {
    expect(keyTarget(PARAMS.output, 0, press("PageUp"))).toBe(PAGE_STEPS * 0.5);
  });
});
