// The bridge decides its mode when it loads, so each test loads a fresh copy against its own window.
import { afterEach, describe, expect, it, vi } from "vitest";

type Bridge = typeof import("../../src/bridge");

interface Sent {
  eventId: string;
  payload: { eventType?: string; value?: unknown };
}

async function loadBridge(
  sliders: string[],
  toggles: string[] = [],
  functions: string[] = [],
  more: Record<string, unknown[]> = {},
) {
  const sent: Sent[] = [];
  const juce: Record<string, unknown> = {
    postMessage: (json: string) => sent.push(JSON.parse(json)),
    initialisationData: {
      __juce__platform: [],
      __juce__functions: functions,
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: sliders,
      __juce__toggles: toggles,
      __juce__comboBoxes: [],
      ...more,
    },
  };
  vi.stubGlobal("window", { __JUCE__: juce });
  vi.resetModules();
  const bridge: Bridge = await import("../../src/bridge");
  const emit = (eventId: string, payload: unknown) =>
    (juce.backend as { emitByBackend(id: string, json: string): void }).emitByBackend(eventId, JSON.stringify(payload));
  return { bridge, sent, emit };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("preview mode", () => {
  it("is chosen when the bridge lists no slider relay, even with toggles", async () => {
    const { bridge, sent } = await loadBridge([], ["bypass"]);
    expect(bridge.inJuce).toBe(false);
    bridge.makeParam("drive_db", -6, 24, 0).setScaled(3);
    bridge.makeToggle("bypass").set(true);
    expect(sent.filter((m) => m.payload.eventType === "valueChanged")).toEqual([]);
  });

  it("keeps values unchanged, notifies subscribers, and unsubscribing twice is harmless", async () => {
    const { bridge } = await loadBridge([]);
    const param = bridge.makeParam("mix", 0, 100, 100);
    const calls: number[] = [];
    const stopA = param.subscribe(() => calls.push(param.getScaled()));
    const stopB = param.subscribe(() => calls.push(-param.getScaled()));
    expect(param.getScaled()).toBe(100);
    param.setScaled(123.456);
    stopA();
    stopA();
    param.setScaled(7);
    stopB();
    param.setScaled(8);
    expect(calls).toEqual([123.456, -123.456, -7]);
  });

  it("has toggles that start off, and no level events", async () => {
    const { bridge } = await loadBridge([]);
    const toggle = bridge.makeToggle("delta");
    let seen = 0;
    const stop = toggle.subscribe(() => seen++);
    expect(toggle.get()).toBe(false);
    toggle.set(true);
    expect([toggle.get(), seen]).toEqual([true, 1]);
    stop();
    const cb = vi.fn();
    const stopLevels = bridge.onLevels(cb);
    stopLevels();
    stopLevels();
    expect(cb).not.toHaveBeenCalled();
  });
});

describe("preview mode's levels", () => {
  it("come from the simulation of the page's own settings while anything listens", async () => {
    vi.useFakeTimers();
    try {
      const { bridge } = await loadBridge([]);
      const bypass = bridge.makeToggle("bypass");
      bridge.makeParam("drive_db", -6, 24, 0).setScaled(24);
      const got: { in: number; out: number; gr: number }[] = [];
      const peaks: { in: number; out: number }[] = [];
      const stopA = bridge.onLevels((levels) => got.push(levels));
      const stopB = bridge.onTruePeaks((tp) => peaks.push(tp));
      vi.advanceTimersByTime(330);
      expect(got).toHaveLength(10);
      expect(got.every((l) => l.gr <= 0 && l.out !== l.in && l.out > 0)).toBe(true);
      expect(peaks.every((tp, i) => tp.in > got[i].in)).toBe(true);
      bypass.set(true);
      vi.advanceTimersByTime(33);
      expect(got[10].out).toBe(got[10].in);
      expect(got[10].gr).toBe(0);
      stopA();
      expect(vi.getTimerCount()).toBe(1);
      stopB();
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("plug-in mode", () => {
  it.each([
    ["drive_db", -6, 24, 9, 0.5],
    ["mono_low", 0, 1, 0.67, 0.67],
    ["threshold_steps", 1, 127, 127, 1],
  ])("%s with page range %d..%d set to %d sends the normalised value %d", async (id, min, max, v, n) => {
    // With the bridge's default properties (0..1, no interval) the value sent is the normalised one.
    const { bridge, sent } = await loadBridge([id]);
    expect(bridge.inJuce).toBe(true);
    const param = bridge.makeParam(id, min, max, 0);
    param.dragStarted();
    param.setScaled(v);
    param.dragEnded();
    const own = sent.filter((m) => m.eventId === `__juce__slider${id}`).map((m) => m.payload);
    expect(own.map((p) => p.eventType)).toEqual([
      "requestInitialUpdate",
      "sliderDragStarted",
      "valueChanged",
      "sliderDragEnded",
    ]);
    expect(own[2].value).toBeCloseTo(n, 12);
  });

  it("follows value and property changes from the native side until unsubscribed", async () => {
    const { bridge, emit } = await loadBridge(["drive_db"]);
    const param = bridge.makeParam("drive_db", -6, 24, 0);
    let calls = 0;
    const stop = param.subscribe(() => calls++);
    emit("__juce__sliderdrive_db", { eventType: "propertiesChanged", start: -6, end: 24, skew: 1, interval: 0.1 });
    emit("__juce__sliderdrive_db", { eventType: "valueChanged", value: 4.8 });
    expect([calls, param.getScaled()]).toEqual([2, 4.8]);
    stop();
    stop();
    emit("__juce__sliderdrive_db", { eventType: "valueChanged", value: 1 });
    expect([calls, param.getScaled()]).toEqual([2, 1]);
  });

  it("reads the loudness fields of level payloads, null where missing or not a number", async () => {
    const { bridge, emit } = await loadBridge(["drive_db"]);
    const got: unknown[] = [];
    const stop = bridge.onLoudness((loudness) => got.push(loudness));
    emit("levels", { in: 0.5, inLufsS: -18.5, outLufsS: -14, inLufsM: -17, outLufsM: -13.5 });
    emit("levels", { in: 0.5, inLufsS: null, outLufsS: "loud" });
    stop();
    emit("levels", { inLufsS: -1 });
    expect(got).toEqual([
      { inShortTerm: -18.5, outShortTerm: -14, inMomentary: -17, outMomentary: -13.5 },
      { inShortTerm: null, outShortTerm: null, inMomentary: null, outMomentary: null },
    ]);
  });

  it("reads the true peaks of level payloads, a missing or unusable field as 0", async () => {
    const { bridge, emit } = await loadBridge(["drive_db"]);
    const got: unknown[] = [];
    const stop = bridge.onTruePeaks((peaks) => got.push(peaks));
    emit("levels", { in: 0.5, inTp: 0.7, outTp: 1.12 });
    emit("levels", { inTp: null, outTp: "high" });
    stop();
    emit("levels", { inTp: 1 });
    expect(got).toEqual([
      { in: 0.7, out: 1.12 },
      { in: 0, out: 0 },
    ]);
  });

  it("reads level payloads with missing fields as 0 and stops after unsubscribing", async () => {
    const { bridge, emit } = await loadBridge(["drive_db"]);
    const got: unknown[] = [];
    const stop = bridge.onLevels((levels) => got.push(levels));
    emit("levels", { in: 0.5 });
    emit("levels", { in: 0.25, out: null, gr: -3 });
    emit("levels", { in: 1, out: 0.9, gr: -1.5 });
    stop();
    stop();
    emit("levels", { in: 1 });
    expect(got).toEqual([
      { in: 0.5, out: 0, gr: 0 },
      { in: 0.25, out: 0, gr: -3 },
      { in: 1, out: 0.9, gr: -1.5 },
    ]);
  });

  it("forwards toggle values, not toggle properties", async () => {
    const { bridge, sent, emit } = await loadBridge(["drive_db"], ["bypass"]);
    const toggle = bridge.makeToggle("bypass");
    let calls = 0;
    toggle.subscribe(() => calls++);
    toggle.set(true);
    emit("__juce__togglebypass", { eventType: "propertiesChanged", name: "Bypass", parameterIndex: 8 });
    emit("__juce__togglebypass", { eventType: "valueChanged", value: false });
    expect(sent.at(-1)).toEqual({
      eventId: "__juce__togglebypass",
      payload: { eventType: "valueChanged", value: true },
    });
    expect([calls, toggle.get()]).toEqual([1, false]);
  });
});

describe("settings kept by the plug-in", () => {
  it("reads the stored value once through the getter and writes through the setter", async () => {
    const { bridge, sent, emit } = await loadBridge(["drive_db"], [], ["getOutputLink", "setOutputLink"]);
    const link = bridge.makeStoredToggle("getOutputLink", "setOutputLink");
    let calls = 0;
    link.subscribe(() => calls++);
    const invoke = sent.find((m) => m.eventId === "__juce__invoke")!;
    expect(invoke.payload).toMatchObject({ name: "getOutputLink", params: [] });
    expect(link.get()).toBe(false);
    emit("__juce__complete", { promiseId: (invoke.payload as { resultId: number }).resultId, result: true });
    await link.ready;
    expect([link.get(), calls]).toEqual([true, 1]);

    link.set(false);
    expect(sent.at(-1)?.payload).toMatchObject({ name: "setOutputLink", params: [false] });
    expect([link.get(), calls]).toEqual([false, 2]);
  });

  it.each([
    ["preview mode", [], ["getOutputLink", "setOutputLink"]],
    ["a plug-in without the functions", ["drive_db"], []],
  ])("is kept in the page in %s", async (_, sliders, functions) => {
    const { bridge, sent } = await loadBridge(sliders, [], functions);
    const link = bridge.makeStoredToggle("getOutputLink", "setOutputLink");
    await link.ready;
    link.set(true);
    expect(link.get()).toBe(true);
    expect(sent.filter((m) => m.eventId === "__juce__invoke")).toEqual([]);
  });
});

describe("start-up data handed over with the page", () => {
  const link = ["getOutputLink", "setOutputLink"];
  const invokes = (sent: Sent[]) => sent.filter((m) => m.eventId === "__juce__invoke").map((m) => m.payload);

  // Payloads as they come, first with the page (as the only item of its initialisation data)
  // and then with a "reopen" event.
  const payloads: [string, unknown, Record<string, unknown>][] = [
    [
      "an object",
      '{"outputLink":true,"name":"Cr\\u00e8me \\ud83c\\udfb8"}',
      { outputLink: true, name: "Cr\u00e8me \u{1f3b8}" },
    ],
    ["missing", undefined, {}],
    ["not JSON", "{outputLink", {}],
    ["JSON of a list", "[true]", {}],
    ["JSON of null", "null", {}],
    ["an object, not text", { outputLink: true }, {}],
    ["a number", 1, {}],
  ];

  it.each(payloads)("is read with the page when it is %s", async (_, given, expected) => {
    const { bridge } = await loadBridge(["drive_db"], [], link, given === undefined ? {} : { startup: [given] });
    expect(bridge.startup()).toEqual(expected);
  });

  it("is empty when the page's list of it is", async () => {
    const { bridge } = await loadBridge(["drive_db"], [], link, { startup: [] });
    expect(bridge.startup()).toEqual({});
  });

  it.each(payloads)("is replaced by a reopen's when that is %s", async (_, payload, expected) => {
    const { bridge } = await loadBridge(["drive_db"], [], link, { startup: ['{"outputLink":false,"presets":{}}'] });
    bridge.replaceStartup(payload);
    expect(bridge.startup()).toEqual(expected);
  });

  it("is ignored in preview mode, with the page and from a reopen", async () => {
    const { bridge } = await loadBridge([], [], link, { startup: ['{"outputLink":true}'] });
    expect(bridge.startup()).toEqual({});
    bridge.replaceStartup('{"outputLink":true}');
    expect(bridge.startup()).toEqual({});
  });

  it("comes with a reopen event, whose payload goes to the page as it is", async () => {
    const { bridge, emit } = await loadBridge(["drive_db"]);
    const got: unknown[] = [];
    bridge.onReopen((payload) => got.push(payload));
    emit("reopen", '{"outputLink":true}');
    emit("reopen", 7);
    expect(got).toEqual(['{"outputLink":true}', 7]);
  });

  it("names the opening the page starts, from the page's data and then from each reopen's", async () => {
    const { bridge, sent } = await loadBridge(["drive_db"], [], link, { startup: ['{"opening":0}'] });
    const announced = () => sent.filter((m) => m.eventId === "opened").map((m) => m.payload);
    bridge.announceOpening();
    bridge.replaceStartup('{"opening":3,"outputLink":true}');
    bridge.announceOpening();
    // Without a number (unreadable data) there is nothing to name.
    bridge.replaceStartup("{opening");
    bridge.announceOpening();
    expect(announced()).toEqual([{ opening: 0 }, { opening: 3 }]);
  });

  it("names no opening in preview mode", async () => {
    const { bridge, sent } = await loadBridge([], [], link, { startup: ['{"opening":0}'] });
    bridge.announceOpening();
    expect(sent.filter((m) => m.eventId === "opened")).toEqual([]);
  });

  it("gives a stored setting at once, without asking the plug-in", async () => {
    const { bridge, sent } = await loadBridge(["drive_db"], [], link);
    const on = bridge.makeStoredToggle("getOutputLink", "setOutputLink", true);
    expect(on.get()).toBe(true);
    await on.ready;
    expect(invokes(sent)).toEqual([]);
    on.set(false);
    expect(invokes(sent)).toMatchObject([{ name: "setOutputLink", params: [false] }]);
  });

  it.each([
    ["missing", undefined],
    ["damaged", "yes"],
  ])("falls back to the getter when the value is %s", async (_, given) => {
    const { bridge, sent, emit } = await loadBridge(["drive_db"], [], link);
    const on = bridge.makeStoredToggle("getOutputLink", "setOutputLink", given);
    expect(on.get()).toBe(false);
    const [invoke] = invokes(sent) as { name: string; resultId: number }[];
    expect(invoke.name).toBe("getOutputLink");
    emit("__juce__complete", { promiseId: invoke.resultId, result: true });
    await on.ready;
    expect(on.get()).toBe(true);
  });

  const withParameters = (parameters: unknown) => ({ startup: [JSON.stringify({ parameters })] });

  it("shows each parameter's value until the relay's own first value arrives", async () => {
    const { bridge, emit } = await loadBridge(
      ["drive_db", "mix"],
      ["bypass", "delta"],
      [],
      withParameters({ drive_db: 4.5, mix: 0, bypass: 1, delta: 0 }),
    );
    const drive = bridge.makeParam("drive_db", -6, 24, 0);
    const mix = bridge.makeParam("mix", 0, 100, 100);
    const bypass = bridge.makeToggle("bypass");
    const delta = bridge.makeToggle("delta");
    expect([drive.getScaled(), mix.getScaled(), bypass.get(), delta.get()]).toEqual([4.5, 0, true, false]);

    // The relay's answer: its properties leave the value alone, its value replaces it.
    emit("__juce__sliderdrive_db", { eventType: "propertiesChanged", start: -6, end: 24, skew: 1, interval: 0.1 });
    expect(drive.getScaled()).toBe(4.5);
    emit("__juce__sliderdrive_db", { eventType: "valueChanged", value: 3 });
    emit("__juce__togglebypass", { eventType: "valueChanged", value: false });
    expect([drive.getScaled(), bypass.get()]).toEqual([3, false]);

    // The page's own change replaces it too.
    emit("__juce__slidermix", { eventType: "propertiesChanged", start: 0, end: 100, skew: 1, interval: 0.1 });
    expect(mix.getScaled()).toBe(0);
    mix.setScaled(50);
    delta.set(true);
    expect([mix.getScaled(), delta.get()]).toEqual([50, true]);
  });

  it("shows a reopen's values in place of those before, each until its relay's own", async () => {
    const { bridge, emit } = await loadBridge(
      ["drive_db", "mix"],
      ["bypass"],
      [],
      withParameters({ drive_db: 4.5, mix: 20, bypass: 1 }),
    );
    emit("__juce__sliderdrive_db", { eventType: "valueChanged", value: 3 });
    emit("__juce__slidermix", { eventType: "valueChanged", value: 20 });
    emit("__juce__togglebypass", { eventType: "valueChanged", value: true });

    bridge.replaceStartup(JSON.stringify({ parameters: { drive_db: -2, bypass: 0 } }));
    const drive = bridge.makeParam("drive_db", -6, 24, 0);
    const mix = bridge.makeParam("mix", 0, 100, 100);
    const bypass = bridge.makeToggle("bypass");
    // mix has no value in the new data: the relay's, until the new editor's relay sends its own.
    expect([drive.getScaled(), mix.getScaled(), bypass.get()]).toEqual([-2, 20, false]);
    emit("__juce__sliderdrive_db", { eventType: "valueChanged", value: -2.5 });
    emit("__juce__slidermix", { eventType: "valueChanged", value: 60 });
    expect([drive.getScaled(), mix.getScaled(), bypass.get()]).toEqual([-2.5, 60, false]);

    // Unreadable data leaves every parameter to its relay.
    bridge.replaceStartup("{parameters");
    expect([drive.getScaled(), bypass.get()]).toEqual([-2.5, true]);
  });

  it.each([
    ["missing", undefined],
    ["not an object", [4.5]],
    ["not a number", { drive_db: "4.5", bypass: true }],
    ["not finite", { drive_db: null, bypass: null }],
  ])("leaves parameters to their relays when the start-up values are %s", async (_, parameters) => {
    const { bridge } = await loadBridge(["drive_db"], ["bypass"], [], withParameters(parameters));
    expect([bridge.makeParam("drive_db", -6, 24, 0).getScaled(), bridge.makeToggle("bypass").get()]).toEqual([
      0,
      false,
    ]);
  });

  it("makes the output link anew from a reopen's data, or asks the plug-in when that has none", async () => {
    const { bridge, sent, emit } = await loadBridge(["drive_db"], [], link, { startup: ['{"outputLink":true}'] });
    const settings = await import("../../src/settings");
    await settings.loadSettings();
    const before = settings.outputLink();
    expect(before.get()).toBe(true);

    bridge.replaceStartup('{"outputLink":false}');
    await settings.loadSettings();
    expect([settings.outputLink() === before, settings.outputLink().get()]).toEqual([false, false]);
    expect(invokes(sent)).toEqual([]);

    bridge.replaceStartup(null);
    const ready = settings.loadSettings();
    const [invoke] = invokes(sent) as { name: string; resultId: number }[];
    expect(invoke.name).toBe("getOutputLink");
    emit("__juce__complete", { promiseId: invoke.resultId, result: true });
    await ready;
    expect(settings.outputLink().get()).toBe(true);
  });

  it("leaves a setting in the page in preview mode, whatever is given", async () => {
    const { bridge, sent } = await loadBridge([], [], link);
    const on = bridge.makeStoredToggle("getOutputLink", "setOutputLink", true);
    expect(on.get()).toBe(false);
    on.set(true);
    expect(invokes(sent)).toEqual([]);
  });
});

describe("native functions whose text goes in plain ASCII", () => {
  const name = "Cr\u00e8me \u2603 \u{1f3b8} \u007f";

  it("writes JSON without any character beyond ASCII, and reads back the same", async () => {
    const { bridge } = await loadBridge([]);
    const text = bridge.asciiJson([name, { values: { mix: 50 } }, true]);
    expect([...text].every((c) => c.charCodeAt(0) < 0x7f)).toBe(true);
    expect(JSON.parse(text)).toEqual([name, { values: { mix: 50 } }, true]);
  });

  it("sends the arguments as one ASCII string and reads the answer's JSON text", async () => {
    const { bridge, sent, emit } = await loadBridge(["drive_db"], [], ["presetLoad"]);
    const load = bridge.packedNativeFunction("presetLoad")!;
    const answer = load(name);
    const invoke = sent.find((m) => m.eventId === "__juce__invoke")!.payload as {
      name: string;
      params: unknown[];
      resultId: number;
    };
    expect(invoke.name).toBe("presetLoad");
    expect(invoke.params).toEqual([bridge.asciiJson([name])]);
    emit("__juce__complete", { promiseId: invoke.resultId, result: bridge.asciiJson({ error: `${name}: damaged` }) });
    expect(await answer).toEqual({ error: `${name}: damaged` });
  });

  it("is absent in preview mode and where the plug-in does not offer the function", async () => {
    expect((await loadBridge([], [], ["presetLoad"])).bridge.packedNativeFunction("presetLoad")).toBeNull();
    expect((await loadBridge(["drive_db"], [], [])).bridge.packedNativeFunction("presetLoad")).toBeNull();
  });
});

describe("listeners left behind as the panel is built anew", () => {
  const size = (list: unknown) => (list as { listeners: Map<number, unknown> }).listeners.size;

  it("do not pile up on the framework's slider and toggle states", async () => {
    const { bridge } = await loadBridge(["drive_db"], ["bypass"]);
    const { getSliderState, getToggleState } = await import("juce-framework-frontend");
    const counts = () => [
      size(getSliderState("drive_db").valueChangedEvent),
      size(getToggleState("bypass").valueChangedEvent),
    ];
    const build = () => {
      const param = bridge.makeParam("drive_db", -6, 24, 0);
      const toggle = bridge.makeToggle("bypass");
      param.subscribe(() => {})();
      toggle.subscribe(() => {})();
    };
    build();
    const once = counts();
    for (let i = 0; i < 3; i++) build();
    expect(counts()).toEqual(once);
  });

  it("keep the newest levels for displays that start later, until a reopen", async () => {
    const { bridge, emit } = await loadBridge(["drive_db"]);
    expect(bridge.newestLevelsEvent()).toBeNull();
    emit("levels", { in: 0.5, gr: -3, inTp: 0.6, inLufsS: -20 });
    expect(bridge.newestLevelsEvent()).toEqual({
      levels: { in: 0.5, out: 0, gr: -3 },
      truePeaks: { in: 0.6, out: 0 },
      loudness: { inShortTerm: -20, outShortTerm: null, inMomentary: null, outMomentary: null },
    });
    bridge.replaceStartup("{}");
    expect(bridge.newestLevelsEvent()).toBeNull();
  });

  it("do not pile up on the levels event", async () => {
    const { bridge, emit } = await loadBridge(["drive_db"]);
    const backend = (window.__JUCE__ as unknown as { backend: { listeners: { eventListeners: Map<string, unknown> } } })
      .backend;
    const got: number[] = [];
    for (let i = 0; i < 3; i++) {
      bridge.onLevels(() => {})();
      bridge.onLoudness(() => {})();
    }
    const stop = bridge.onLevels((levels) => got.push(levels.gr));
    emit("levels", { gr: -2 });
    stop();
    emit("levels", { gr: -3 });
    expect(got).toEqual([-2]);
    expect(size(backend.listeners.eventListeners.get("levels"))).toBeLessThanOrEqual(1);
  });
});
