// A stand-in for the plug-in's native side, injected into the page before it loads. The page sees
// window.__JUCE__ exactly as the framework builds it: the framework's own low-level integration
// script (read from the JUCE tree), the initialisation data listing the relays, and a postMessage
// that reaches a stand-in of the relays and parameter attachments.
import { readFile } from "node:fs/promises";
import { homedir } from "node:os";
import { join } from "node:path";

const cacheHome = process.env.XDG_CACHE_HOME || join(homedir(), ".cache");
const juceDir = process.env.JUCE_DIR || join(cacheHome, "marvokin", "juce-8.0.6");

/** The plug-in's parameters as the attachments describe them; values are in the parameters' own units. */
export function defaultParams() {
  return {
    sliders: {
      drive_db: { name: "Drive", start: -6, end: 24, interval: 0.1, value: 0 },
      threshold_steps: { name: "Threshold", start: 1, end: 127, interval: 1, value: 100 },
      curve: { name: "Curve", start: 0, end: 2, interval: 1, value: 0 },
      oversampling: { name: "Oversampling", start: 0, end: 2, interval: 1, value: 0 },
      output_db: { name: "Output", start: -12, end: 12, interval: 0.1, value: 0 },
      mono_low: { name: "Mono Low", start: 0, end: 1, interval: 0.001, value: 0 },
      mix: { name: "Mix", start: 0, end: 100, interval: 0.1, value: 100 },
      stereo_mode: { name: "Stereo Mode", start: 0, end: 2, interval: 1, value: 0 },
      side_drive_db: { name: "Side Drive", start: -12, end: 12, interval: 0.1, value: 0 },
    },
    toggles: {
      delta: { name: "Delta", value: false },
      bypass: { name: "Bypass", value: false },
      guard: { name: "Guard", value: false },
    },
    /** Root properties of the plug-in's state that the editor's native functions read and write. */
    state: { outputLink: false },
    /** The presets' native side ({ session, list }, as the plug-in keeps them); when left out,
        the plug-in offers no preset functions and the page keeps its presets in memory. */
    presets: undefined,
    /** The start-up data handed over with the page (as JSON text); by default what the plug-in
        gives for `state` and the presets. */
    startup: undefined,
  };
}

/** The start-up data the plug-in gives for these parameters: the output link, the presets when it
    offers them, and, when `withValues`, every parameter's value (toggles as 0 or 1). */
export function startupOf(params, withValues = false) {
  const data = { outputLink: params.state.outputLink };
  if (params.presets !== undefined) data.presets = params.presets;
  if (withValues) {
    data.parameters = Object.fromEntries([
      ...Object.entries(params.sliders).map(([id, p]) => [id, p.value]),
      ...Object.entries(params.toggles).map(([id, t]) => [id, t.value ? 1 : 0]),
    ]);
  }
  return data;
}

const PRESET_FUNCTIONS = ["presetList", "presetSession", "presetApplied"];

async function lowLevelIntegrationsScript() {
  const source = await readFile(join(juceDir, "modules/juce_gui_extra/misc/juce_WebBrowserComponent.cpp"), "utf8");
  const match = source.match(/lowLevelIntegrationsScript = R"\(([\s\S]*?)\)";/);
  if (!match) throw new Error("JUCE's low-level integration script not found");
  return match[1];
}

/** Runs in the page: the native side of the relays and attachments. */
function installStandIn(params) {
  const log = [];
  const order = [...Object.keys(params.sliders), ...Object.keys(params.toggles)];
  // The native side answers through evaluateJavascript, which runs after the page's current task.
  const send = (eventId, object) =>
    setTimeout(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(object)), 0);

  // A parameter snaps to its interval and clamps to its range, like a NormalisableRange.
  const snap = (p, v) => {
    const c = Math.min(p.end, Math.max(p.start, v));
    return p.interval > 0 ? Math.min(p.end, p.start + p.interval * Math.round((c - p.start) / p.interval)) : c;
  };

  const sliderUpdate = (id) => {
    const p = params.sliders[id];
    send(`__juce__slider${id}`, {
      eventType: "propertiesChanged",
      start: p.start,
      end: p.end,
      skew: 1,
      name: p.name,
      label: "",
      numSteps: Math.floor((p.end - p.start) / p.interval) + 1,
      interval: p.interval,
      parameterIndex: order.indexOf(id),
    });
    send(`__juce__slider${id}`, { eventType: "valueChanged", value: p.value });
  };

  const toggleUpdate = (id) => {
    const t = params.toggles[id];
    send(`__juce__toggle${id}`, { eventType: "propertiesChanged", name: t.name, parameterIndex: order.indexOf(id) });
    send(`__juce__toggle${id}`, { eventType: "valueChanged", value: t.value });
  };

  // The editor's native functions: the output link kept in the state beside the window's width,
  // and the presets' reading functions, which take and give ASCII JSON text.
  const functions = {
    getOutputLink: () => params.state.outputLink,
    setOutputLink: (on) => {
      params.state.outputLink = on === true;
      return null;
    },
    presetList: () => JSON.stringify(params.presets.list),
    presetSession: () => JSON.stringify(params.presets.session),
    presetApplied: (args) => {
      const [name, values] = JSON.parse(args);
      params.presets.session = { ...params.presets.session, name, values };
      return JSON.stringify(null);
    },
  };

  const receive = (json) => {
    const { eventId, payload } = JSON.parse(json);
    log.push({ eventId, ...payload });
    if (eventId === "__juce__invoke") {
      const result = functions[payload.name](...payload.params);
      send("__juce__complete", { promiseId: payload.resultId, result });
    } else if (eventId.startsWith("__juce__slider")) {
      const id = eventId.slice("__juce__slider".length);
      const p = params.sliders[id];
      if (payload.eventType === "requestInitialUpdate") sliderUpdate(id);
      if (payload.eventType === "valueChanged") {
        const v = snap(p, payload.value);
        if (v !== p.value) {
          p.value = v;
          send(eventId, { eventType: "valueChanged", value: v });
        }
      }
    } else if (eventId.startsWith("__juce__toggle")) {
      const id = eventId.slice("__juce__toggle".length);
      const t = params.toggles[id];
      if (payload.eventType === "requestInitialUpdate") toggleUpdate(id);
      if (payload.eventType === "valueChanged" && payload.value !== t.value) {
        t.value = payload.value;
        send(eventId, { eventType: "valueChanged", value: t.value });
      }
    }
  };

  window.standIn = {
    log,
    params,
    /** A change made by the host (automation, state restore). */
    setSlider(id, value) {
      params.sliders[id].value = value;
      send(`__juce__slider${id}`, { eventType: "valueChanged", value });
    },
    setToggle(id, value) {
      params.toggles[id].value = value;
      send(`__juce__toggle${id}`, { eventType: "valueChanged", value });
    },
    levels(payload) {
      send("levels", payload);
    },
    /** The editor closes: the page is kept, hidden, for the next one. */
    close() {
      log.push({ eventId: "close" });
      send("close", {});
    },
    /**
     * The page, kept from a closed editor, handed to a new one: `changes` (slider and toggle
     * values, state, presets) become the plug-in's, then the "reopen" event goes with `payload`
     * (by default the start-up data with every parameter's value, as JSON text), and every relay
     * sends its properties and value, `relaysAfterMs` later.
     */
    reopen({ sliders = {}, toggles = {}, state = {}, presets, payload, relaysAfterMs = 0 } = {}) {
      for (const [id, value] of Object.entries(sliders)) params.sliders[id].value = value;
      for (const [id, value] of Object.entries(toggles)) params.toggles[id].value = value;
      Object.assign(params.state, state);
      if (presets !== undefined) params.presets = presets;
      log.push({ eventId: "reopen" });
      send("reopen", payload === undefined ? JSON.stringify(startupOf(params, true)) : payload);
      setTimeout(() => {
        for (const id of Object.keys(params.sliders)) sliderUpdate(id);
        for (const id of Object.keys(params.toggles)) toggleUpdate(id);
      }, relaysAfterMs);
    },
  };
  window.__JUCE__ = { postMessage: receive };
}

/** The script to inject with page.addInitScript, in the order the framework adds its user scripts. */
export async function standInScript(params = defaultParams()) {
  const initialisationData = {
    __juce__platform: ["linux"],
    __juce__sliders: Object.keys(params.sliders),
    __juce__toggles: Object.keys(params.toggles),
    __juce__functions: ["getOutputLink", "setOutputLink", ...(params.presets === undefined ? [] : PRESET_FUNCTIONS)],
    startup: [JSON.stringify(params.startup === undefined ? startupOf(params) : params.startup)],
  };
  return [
    `((startupOf) => (${installStandIn.toString()})(${JSON.stringify(params)}))(${startupOf.toString()});`,
    await lowLevelIntegrationsScript(),
    ...Object.entries(initialisationData).map(
      ([key, values]) =>
        `window.__JUCE__.initialisationData.${key} = [${values.map((v) => JSON.stringify(v)).join(",")}];`,
    ),
  ].join("\n");
}
