import { describe, expect, it } from "vitest";
import { commitValue } from "../../src/knobMath";
import { PARAMS, type KnobKey } from "../../src/tables";
import { parseTyped } from "../../src/typedValue";

// What a user types, and what the knob then holds and shows (clamped, snapped, formatted as the
// knob formats it); null where the text is refused and nothing changes.
const CASES: [KnobKey, string, string | null][] = [
  ["drive", "-3", "\u22123.0 dB"],
  ["drive", "\u22123", "\u22123.0 dB"],
  ["drive", "-3 dB", "\u22123.0 dB"],
  ["drive", "-3db", "\u22123.0 dB"],
  ["drive", " +2.5 ", "+2.5 dB"],
  ["drive", "2,5", "+2.5 dB"],
  ["drive", ".5", "+0.5 dB"],
  ["drive", "40", "+24.0 dB"],
  ["drive", "-40 dB", "\u22126.0 dB"],
  ["drive", "3 Hz", null],
  ["drive", "loud", null],
  ["drive", "", null],
  ["drive", "--3", null],
  ["drive", "1e3", null],
  ["output", "+12", "+12.0 dB"],
  ["output", "-0.25DB", "\u22120.3 dB"],
  ["output", "13", "+12.0 dB"],
  ["mix", "45", "45%"],
  ["mix", "45%", "45%"],
  ["mix", "45 %", "45%"],
  ["mix", "150", "100%"],
  ["mix", "-5", "0%"],
  ["mix", "45 dB", null],
  ["monolow", "120 Hz", "120 Hz"],
  ["monolow", "120hz", "120 Hz"],
  ["monolow", "120", "120 Hz"],
  ["monolow", "0.15 kHz", "150 Hz"],
  ["monolow", "off", "OFF"],
  ["monolow", "OFF", "OFF"],
  ["monolow", "0", "OFF"],
  ["monolow", "20 Hz", "22 Hz"],
  ["monolow", "1000 Hz", "400 Hz"],
  ["monolow", "on", null],
  ["monolow", "120 dB", null],
  ["threshold", "84", "84"],
  ["threshold", "84.4", "84"],
  ["threshold", "200", "127"],
  ["threshold", "-3.7 dBFS", "84"],
  ["threshold", "\u22123.7 dbfs", "84"],
  ["threshold", "-2.1 dB", "101"],
  ["threshold", "-2.15", "100"],
  ["threshold", "0", "127"],
  ["threshold", "-60 dBFS", "1"],
  ["threshold", "84 Hz", null],
];

describe("typed values", () => {
  it.each(CASES)("%s: %j gives %j", (key, text, shown) => {
    const spec = PARAMS[key];
    const v = parseTyped(key, text);
    expect(v === null ? null : spec.fmt(commitValue(spec, v, true))).toBe(shown);
  });
});
