// The page's vocabulary: knobs, curve choices, oversampling factors and presets. Ranges,
// defaults, names and choices come from the plug-in's parameter table (generated/parameters.json);
// what is the page's own (sizes, display texts, the knobs' feel) is written here.
import factoryPresets from "../../presets/factory.json";
import { fmtCeiling, fmtDb, fmtInt, fmtMonoLow, fmtPercent } from "./format";
import table from "./generated/parameters.json";
import type { KnobRange } from "./knobMath";

/** One parameter as the plug-in defines it. */
export interface ParamRow {
  id: string;
  name: string;
  kind: "decimal" | "integer" | "choice" | "toggle";
  start: number;
  end: number;
  interval: number;
  default: number;
  text: string;
  choices: string[];
}

/** The plug-in's version, as its identity gives it ("1.1.1"). */
export const VERSION = table.version;

/** The header's text: the layout, and the version as major.minor ("Stereo · V1.1", with no-break spaces). */
export function headerMeta(version: string): string {
  return `Stereo\u00A0\u00B7\u00A0V${version.split(".").slice(0, 2).join(".")}`;
}

/** Every parameter, in the plug-in's order. */
export const PARAMETERS = table.parameters as readonly ParamRow[];

/** The parameter `id`; a name the table does not hold is a fault of the page's own code. */
export function paramRow(id: string): ParamRow {
  const row = PARAMETERS.find((p) => p.id === id);
  if (row === undefined) throw new Error(`no parameter "${id}" in the plug-in's table`);
  return row;
}

/** Below this mono-low position the stage is off; the frequency runs exponentially from the lowest to the highest. */
export const MONO_LOW = table.monoLow;

/** The ceiling is set in steps of this fraction of full scale. */
export const CEILING_STEPS = table.ceilingStepsPerFullScale;

/** The plug-in's latency in samples with the true-peak ceiling off and on (its look-ahead). */
export const LATENCY = table.latencySamples;

/** A knob's range, default and label from its parameter's row. */
function fromTable(id: string) {
  const row = paramRow(id);
  return { id, label: row.name.toLowerCase(), min: row.start, max: row.end, def: row.default };
}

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

export type KnobKey = "drive" | "threshold" | "output" | "mix" | "monolow" | "side";

export const PARAMS: Record<KnobKey, KnobSpec> = {
  drive: {
    ...fromTable("drive_db"),
    step: 0,
    bipolar: true,
    center: 0,
    size: 90,
    fmt: fmtDb,
  },
  threshold: {
    ...fromTable("threshold_steps"),
    step: 1,
    bipolar: false,
    size: 90,
    fmt: fmtInt,
    spoken: (v) => `${fmtInt(v)} steps, ${fmtCeiling(v)}`,
  },
  output: { ...fromTable("output_db"), step: 0, bipolar: true, size: 62, fmt: fmtDb },
  mix: {
    ...fromTable("mix"),
    step: 0,
    bipolar: false,
    size: 26,
    ringInset: 4,
    ticks: false,
    fmt: fmtPercent,
  },
  monolow: {
    ...fromTable("mono_low"),
    step: 0,
    bipolar: false,
    size: 62,
    fmt: fmtMonoLow,
  },
  side: {
    ...fromTable("side_drive_db"),
    label: "side",
    step: 0,
    bipolar: true,
    center: 0,
    size: 26,
    ringInset: 4,
    ticks: false,
    fmt: fmtDb,
    spoken: (v) => `side drive ${fmtDb(v)}`,
  },
};

/** The page's name for each curve, in the order of the "curve" choice; each has its drawing in curves.ts. */
const CURVE_KEYS = ["fl", "hard", "tanh"] as const;

export type CurveKey = (typeof CURVE_KEYS)[number];

/** Index = value of the "curve" parameter; the label is the choice's name. */
export const CURVE_CHIPS: readonly { key: CurveKey; label: string }[] = paramRow("curve").choices.map((name, i) => ({
  key: CURVE_KEYS[i],
  label: name.toUpperCase(),
}));

/** The chips' short labels for the stereo modes, in the order of the "stereo_mode" choice. */
const STEREO_LABELS = ["L/R", "LINK", "M/S"];

/** Index = value of the "stereo_mode" parameter: the choice's name and the chip's label. */
export const STEREO_MODES: readonly { name: string; label: string }[] = paramRow("stereo_mode").choices.map(
  (name, i) => ({ name, label: STEREO_LABELS[i] ?? name.toUpperCase() }),
);

/** The mode whose side drive acts, and the mode a new instance starts in. */
export const MID_SIDE = STEREO_MODES.findIndex((m) => m.name === "Mid/Side");
export const STEREO_MODE_DEFAULT = paramRow("stereo_mode").default;

/** Oversampling factor for each value of the "oversampling" parameter. */
export const OS_FACTORS = table.oversamplingFactors as readonly OsFactorValue[];

type OsFactorValue = 1 | 4 | 8;

export type OsFactor = OsFactorValue;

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
