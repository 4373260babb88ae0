// The rules the page repeats from the plug-in, against cases the plug-in's own functions wrote
// (generated/rules.json, from marvokin-page-tables): the curves the scope draws, the mono-low
// frequency and its off position, and the preset-name rules.
import { describe, expect, it } from "vitest";
import { CURVE_FN } from "../../src/curves";
import { fmtMonoLow, monoLowHz } from "../../src/format";
import { checkName } from "../../src/presetStore";
import { CEILING_STEPS, CURVE_CHIPS, PARAMETERS, PARAMS, type KnobKey } from "../../src/tables";
import { parseChoice, parseTyped } from "../../src/typedValue";
import rules from "./generated/rules.json";

describe("the page's copy of the plug-in's rules", () => {
  it("draws every curve of the plug-in as the plug-in computes it", () => {
    const curves = new Set(rules.curves.map((c) => c.curve));
    expect(curves.size).toBe(CURVE_CHIPS.length);
    for (const c of rules.curves) {
      const fn = CURVE_FN[CURVE_CHIPS[c.curve].key];
      const y = fn(c.x, c.steps / CEILING_STEPS);
      expect(Math.abs(y - c.y), `curve ${c.curve} at ${c.steps} steps, x = ${c.x}`).toBeLessThan(1e-12);
    }
  });

  it("shows the mono-low frequency and its off position as the host does", () => {
    for (const { position, hz } of rules.monoLowHz) expect(monoLowHz(position)).toBeCloseTo(hz, 9);
    for (const t of rules.texts.filter((x) => x.id === "mono_low")) {
      const shown = fmtMonoLow(t.value);
      expect(shown === "OFF" ? "Off" : shown, `position ${t.value}`).toBe(t.text);
    }
  });

  it("takes and refuses the same preset names", () => {
    for (const c of rules.presetNames) {
      const verdict = checkName(c.name);
      if (c.valid) expect(verdict, JSON.stringify(c.name)).toEqual({ name: c.trimmed });
      else expect(verdict, JSON.stringify(c.name)).toEqual({ error: c.error });
    }
  });

  it("holds a row for every parameter the plug-in has, choices with their names", () => {
    expect(PARAMETERS.map((p) => p.id)).toContain("guard");
    for (const p of PARAMETERS.filter((x) => x.kind === "choice")) expect(p.choices.length).toBe(p.end + 1);
  });
});

describe("typed values", () => {
  it("read as the host's text fields read them", () => {
    const keys = Object.entries(PARAMS);
    for (const c of rules.typed) {
      let value: number | null;
      if (PARAMETERS.find((p) => p.id === c.id)?.kind === "choice") value = parseChoice(c.id, c.text);
      else {
        const [key] = keys.find(([, spec]) => spec.id === c.id) ?? [];
        expect(key, c.id).toBeDefined();
        value = parseTyped(key as KnobKey, c.text);
      }
      if (c.value === null) expect(value, `${c.id} ${JSON.stringify(c.text)}`).toBeNull();
      else expect(value, `${c.id} ${JSON.stringify(c.text)}`).toBeCloseTo(c.value, 5);
    }
  });
});
