import { describe, expect, it } from "vitest";
import { byName, checkName, matchesPreset, memoryBackend, readPresetsAtOpening } from "../../src/presetStore";
import { FACTORY_PRESETS, PRESETS } from "../../src/tables";

describe("factory presets from the shared definition", () => {
  it("keep their names, order and values", () => {
    expect(PRESETS.map((p) => p.name)).toEqual([
      "INIT",
      "808 GLUE",
      "DRUMBUS",
      "FL SOFT CLIP",
      "TAPE SOFT",
      "PARALLEL 808",
    ]);
    expect(PRESETS[1]).toEqual({
      name: "808 GLUE",
      knobs: { drive: 6, threshold: 84, output: -1, monolow: 0.67, mix: 100 },
      curve: "fl",
      factor: 8,
    });
    expect(PRESETS[4].curve).toBe("tanh");
    expect(PRESETS[5].knobs.mix).toBe(45);
    for (const { values } of FACTORY_PRESETS) expect(Object.keys(values)).not.toContain("bypass");
  });
});

describe("preset names", () => {
  it.each([
    ["  Glue 2  ", { name: "Glue 2" }],
    ["Cr\u00e8me \u2603", { name: "Cr\u00e8me \u2603" }],
    ["x".repeat(64), { name: "x".repeat(64) }],
    ["", { error: "give the preset a name" }],
    ["   ", { error: "give the preset a name" }],
    ["x".repeat(65), { error: "the name is too long" }],
    ["\u{1F39B}".repeat(51), { error: "the name is too long" }],
    ["../evil", { error: 'the name cannot start with "."' }],
    ["a/b", { error: 'the name cannot hold "/" or "\\"' }],
    ["a\\b", { error: 'the name cannot hold "/" or "\\"' }],
    ["tab\there", { error: "the name cannot hold control characters" }],
    ["808 glue", { error: "a factory preset has that name" }],
  ])("%j gives %j", (name, expected) => {
    expect(checkName(name)).toEqual(expected);
  });

  it("sort by name, ignoring case, numbers by value", () => {
    expect(["b", "A10", "a2", "C"].sort(byName)).toEqual(["a2", "A10", "b", "C"]);
  });
});

describe("the modified mark", () => {
  const preset = { drive_db: 6, mono_low: 0.67, curve: 0 };
  it.each([
    [{ drive_db: 6, mono_low: 0.67, curve: 0, bypass: 1 }, true],
    [{ drive_db: 6.0000001, mono_low: 0.6700000166893005, curve: 0 }, true],
    [{ drive_db: 6.1, mono_low: 0.67, curve: 0 }, false],
    [{ drive_db: 6, mono_low: 0.67, curve: 1 }, false],
    [{ drive_db: 6, curve: 0 }, false],
  ])("%j matches: %s", (live, matches) => {
    expect(matchesPreset(live, preset)).toBe(matches);
  });
});

describe("presets in memory (preview mode)", () => {
  it("save, list, load, refuse to replace unasked, delete", async () => {
    const store = memoryBackend();
    expect(await store.save("b glue", { drive_db: 1 }, false)).toEqual({ ok: true });
    expect(await store.save(" A bus ", { drive_db: 2 }, false)).toEqual({ ok: true });
    expect(await store.save("b glue", { drive_db: 3 }, false)).toEqual({ exists: true });
    expect(await store.load("b glue")).toEqual({ values: { drive_db: 1 } });
    expect(await store.save("b glue", { drive_db: 3 }, true)).toEqual({ ok: true });
    expect(await store.load("b glue")).toEqual({ values: { drive_db: 3 } });
    expect(await store.save("INIT", {}, true)).toEqual({ error: "a factory preset has that name" });
    expect((await store.list()).map((e) => e.name)).toEqual(["A bus", "b glue"]);
    expect(await store.remove("A bus")).toEqual({ ok: true });
    expect(await store.remove("A bus")).toEqual({ error: "no such preset" });
    expect(await store.load("A bus")).toEqual({ error: "no such preset" });
  });

  it("A/B keeps each slot's settings and preset name", async () => {
    const store = memoryBackend();
    await store.applied("808 GLUE", FACTORY_PRESETS[1].values);
    const toB = await store.abSwitch({ drive_db: 7 });
    expect(toB.session).toMatchObject({ ab: "B", name: "808 GLUE" });
    expect(toB.apply).toEqual({ drive_db: 7 }); // B starts as a copy of A
    await store.applied("DRUMBUS", FACTORY_PRESETS[2].values);
    const toA = await store.abSwitch({ drive_db: 3 });
    expect(toA.session).toMatchObject({ ab: "A", name: "808 GLUE" });
    expect(toA.apply).toEqual({ drive_db: 7 });
    const backToB = await store.abSwitch({ drive_db: 7 });
    expect(backToB.session.name).toBe("DRUMBUS");
    expect(backToB.apply).toEqual({ drive_db: 3 });
    await store.abCopy({ drive_db: 9 });
    expect((await store.abSwitch({ drive_db: 9 })).apply).toEqual({ drive_db: 9 });
  });
});

describe("the presets' part of the start-up data", () => {
  const session = { name: "Glue", values: { drive_db: 6, mix: 100 }, ab: "B" };
  const list = [
    { name: "Glue", damaged: false, problem: "" },
    { name: "Broken", damaged: true, problem: "not a preset file" },
  ];

  it("is taken as the native functions give it", () => {
    expect(readPresetsAtOpening({ session, list })).toEqual({
      session,
      list: [
        { name: "Glue", damaged: false },
        { name: "Broken", damaged: true, problem: "not a preset file" },
      ],
    });
    expect(readPresetsAtOpening({ session: { name: "", values: {}, ab: "A" }, list: [] })).toEqual({
      session: { name: "", values: {}, ab: "A" },
      list: [],
    });
  });

  it.each([
    ["missing", undefined],
    ["not an object", "presets"],
    ["without a session", { list }],
    ["without a list", { session }],
    ["with a list that is no list", { session, list: { name: "Glue" } }],
    ["with a session without a name", { session: { values: {}, ab: "A" }, list }],
    ["with a slot other than A or B", { session: { ...session, ab: "C" }, list }],
    ["with values that are not numbers", { session: { ...session, values: { drive_db: "6" } }, list }],
    ["with a value that is not finite", { session: { ...session, values: { drive_db: null } }, list }],
    ["with a list entry without a name", { session, list: [{ damaged: false }] }],
    ["with a list entry without its damaged flag", { session, list: [{ name: "Glue" }] }],
    ["with a problem that is not text", { session, list: [{ name: "Glue", damaged: true, problem: 3 }] }],
  ])("is refused when it is %s", (_, value) => {
    expect(readPresetsAtOpening(value)).toBeNull();
  });
});
