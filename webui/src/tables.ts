// The page's vocabulary: knobs, curve choices, oversampling factors and presets.
import factoryPresets from "../../presets/factory.json";
import { fmtCeiling, fmtDb, fmtInt, fmtMonoLow, fmtPercent } from "./format";
import type { KnobRange } from "./knobMath";

export interface KnobSpec extends KnobRange {
  id: string;
  label: string;
  bipolar: boolean;
  size: number;
  ringInset?: number;
  ticks?: boolean;
  fmt: (v: number) => string;
  /** The value with its unit for assistive technology, when the shown text has none. */
  spoken?: (v: number) => string;
}

export type KnobKey = "drive" | "threshold" | "output" | "mix" | "monolow";

export const PARAMS: Record<KnobKey, KnobSpec> = {
  drive: {
    id: "drive_db",
    label: "drive",
    min: -6,
    max: 24,
    def: 0,
    step: 0,
    bipolar: true,
    center: 0,
    size: 90,
    fmt: fmtDb,
  },
  threshold: {
    id: "threshold_steps",
    label: "threshold",
    min: 1,
    max: 127,
    def: 100,
    step: 1,
    bipolar: false,
    size: 90,
    fmt: fmtInt,
    spoken: (v) => `${fmtInt(v)} steps, ${fmtCeiling(v)}`,
  },
  output: { id: "output_db", label: "output", min: -12, max: 12, def: 0, step: 0, bipolar: true, size: 62, fmt: fmtDb },
  mix: {
    id: "mix",
    label: "mix",
    min: 0,
    max: 100,
    def: 100,
    step: 0,
    bipolar: false,
    size: 26,
    ringInset: 4,
    ticks: false,
    fmt: fmtPercent,
  },
  monolow: {
    id: "mono_low",
    label: "mono low",
    min: 0,
    max: 1,
    def: 0,
    step: 0,
    bipolar: false,
    size: 62,
    fmt: fmtMonoLow,
  },
};

export type CurveKey = "fl" | "hard" | "tanh";

/** Index = value of the "curve" parameter. */
export const CURVE_CHIPS: readonly { key: CurveKey; label: string }[] = [
  { key: "fl", label: "DEFAULT" },
  { key: "hard", label: "HARD" },
  { key: "tanh", label: "TANH" },
];

/** Oversampling factor for each value of the "oversampling" parameter. */
export const OS_FACTORS = [1, 4, 8] as const;

export type OsFactor = (typeof OS_FACTORS)[number];

export interface Preset {
  name: string;
  knobs: { drive: number; threshold: number; output: number; monolow: number; mix: number };
  curve: CurveKey;
  factor: OsFactor;
}

/** Parameter values by ID, in the parameters' own units (a choice by its index). */
export type PresetValues = Record<string, number>;

/** The factory presets, defined once for the page and the plug-in in presets/factory.json. */
export const FACTORY_PRESETS: readonly { name: string; values: PresetValues }[] = factoryPresets;

export const PRESETS: readonly Preset[] = FACTORY_PRESETS.map(({ name, values }) => ({
  name,
  knobs: {
    drive: values.drive_db,
    threshold: values.threshold_steps,
    output: values.output_db,
    monolow: values.mono_low,
    mix: values.mix,
  },
  curve: CURVE_CHIPS[values.curve].key,
  factor: OS_FACTORS[values.oversampling],
}));

/** Index d steps away from c in a list of n presets, wrapping around both ends. */
export function stepPreset(c: number, d: number, n: number = PRESETS.length): number {
  return (c + d + n) % n;
}

/** Next oversampling factor in the cycle 1, 4, 8, 1; any other factor goes back to 1. */
export function nextFactor(factor: number): OsFactor {
  if (factor === 1) return 4;
  if (factor === 4) return 8;
  return 1;
}
