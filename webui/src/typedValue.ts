// Reads what a user types into a knob's field, in the knob's own units. Gives the value in the
// parameter's units (not yet clamped), or null for text that is not a value of that knob.
import { CEILING_STEPS, MONO_LOW, paramRow, type KnobKey } from "./tables";

/** A number with an optional sign and decimal point or comma, then an optional unit word. */
const NUMBER_AND_UNIT = /^([+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+))\s*([a-z%]*)$/;

/** Lowest mono-low position that is on: a frequency typed below it still switches the filter on. */
export const MONO_LOW_ON = MONO_LOW.offBelow;

/** Control position 0..1 of a mono-low crossover frequency (exponential between the lowest and highest). */
export const monoLowPosition = (hz: number) =>
  Math.log(hz / MONO_LOW.lowestHz) / Math.log(MONO_LOW.highestHz / MONO_LOW.lowestHz);

/** Steps (of full scale) for a level in dBFS, to the nearest step. */
export const stepsForDbfs = (db: number) => Math.round(CEILING_STEPS * 10 ** (db / 20));

/** Typed text as the host reads it: no surrounding space, lower case, the minus sign as "-". */
const normalised = (text: string) =>
  text
    .trim()
    .toLowerCase()
    .replace(/\u2212/g, "-");

/** The index of the choice of parameter `id` whose name is `text` (in any case), or null. */
export function parseChoice(id: string, text: string): number | null {
  const i = paramRow(id).choices.findIndex((name) => normalised(name) === normalised(text));
  return i < 0 ? null : i;
}

export function parseTyped(key: KnobKey, text: string): number | null {
  const t = normalised(text);
  if (key === "monolow" && t === "off") return 0;

  const m = NUMBER_AND_UNIT.exec(t);
  if (m === null) return null;
  const n = Number(m[1].replace(",", "."));
  const unit = m[2];
  if (!Number.isFinite(n)) return null;

  switch (key) {
    case "drive":
    case "output":
    case "side":
      return unit === "" || unit === "db" ? n : null;
    case "mix":
      return unit === "" || unit === "%" ? n : null;
    case "threshold":
      // Steps as the knob shows them, or a level: a unit of dB, or a number no step can be.
      if (unit === "db" || unit === "dbfs" || (unit === "" && n <= 0)) return stepsForDbfs(n);
      return unit === "" ? n : null;
    case "monolow": {
      const hz = unit === "khz" ? 1000 * n : unit === "" || unit === "hz" ? n : NaN;
      if (Number.isNaN(hz)) return null;
      if (hz <= 0) return 0;
      return Math.max(MONO_LOW_ON, monoLowPosition(hz));
    }
  }
}
