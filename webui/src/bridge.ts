// The page's only contact with the plug-in. Inside the plug-in, values travel through JUCE's
// web-view bridge to the parameter relays and "levels" come as its events; opened on its own
// (preview mode), the page keeps the values itself and the preview's simulation sends the
// "levels". Components get handles and events from here and never ask where the page runs.
import { getNativeFunction, getSliderState, getToggleState } from "juce-framework-frontend";
import { useSyncExternalStore } from "react";
import { runPreview } from "./preview";

export interface ParamHandle {
  getScaled(): number;
  setScaled(value: number): void;
  dragStarted(): void;
  dragEnded(): void;
  subscribe(callback: () => void): () => void;
}

export interface ToggleHandle {
  get(): boolean;
  set(value: boolean): void;
  subscribe(callback: () => void): () => void;
}

/** Newest meter values: linear peaks `in` and `out` (1 is full scale), gain reduction `gr` in dB. */
export interface Levels {
  in: number;
  out: number;
  gr: number;
}

/** True peaks (linear, ITU-R BS.1770) of input and output since the previous event. */
export interface TruePeaks {
  in: number;
  out: number;
}

/** Newest loudness readings in LUFS (short-term 3 s, momentary 400 ms); null where the payload has none. */
export interface Loudness {
  inShortTerm: number | null;
  outShortTerm: number | null;
  inMomentary: number | null;
  outMomentary: number | null;
}

/** One "levels" event as the page reads it. */
export interface LevelsEvent {
  levels: Levels;
  truePeaks: TruePeaks;
  loudness: Loudness;
}

type BackendToken = unknown;

interface Backend {
  addEventListener(eventId: string, fn: (payload: unknown) => void): BackendToken;
  removeEventListener(token: BackendToken): void;
  emitEvent(eventId: string, object: unknown): void;
}

declare global {
  interface Window {
    __JUCE__?: {
      initialisationData?: Record<string, unknown[] | undefined>;
      backend?: Backend;
    };
  }
}

// The bridge library above has run by now and made sure window.__JUCE__ exists.
export const initData = window.__JUCE__?.initialisationData;

/** Plug-in mode when the native side registered at least one slider relay; fixed for the page's life. */
export const inJuce = (initData?.__juce__sliders?.length ?? 0) > 0;

/**
 * Reads start-up data: the settings the plug-in keeps, as they were when the editor opened, as
 * JSON text of an object. Anything else (missing, not text, not JSON, not an object) gives an
 * empty object; each reader checks the field it uses and asks the native side when that field is
 * missing or damaged.
 */
export function readStartup(text: unknown): Readonly<Record<string, unknown>> {
  if (typeof text !== "string") return {};
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

/** What the plug-in handed over for the current opening: with the page itself (its
    initialisation data "startup"), or with the "reopen" event when it hands a kept page to a new
    editor. Empty in preview mode. */
let startupData = readStartup(inJuce ? initData?.startup?.[0] : undefined);

/** The start-up data of the current opening, so that the page has the plug-in's settings at once
    instead of asking after its script has started. */
export function startup(): Readonly<Record<string, unknown>> {
  return startupData;
}

/**
 * Parameter values from the start-up data that still stand, by ID: each until its relay's own
 * value or the page's own change, so that the first frame already shows every control where it
 * is. Kept here rather than in each handle, so that handles made anew with every panel add no
 * listener to the framework's states.
 */
const given = new Map<string, number>();
/** Relays whose value events already clear their entry in `given`. */
const watched = new Set<string>();

function seedGiven() {
  given.clear();
  const parameters = startupData.parameters;
  if (typeof parameters !== "object" || parameters === null) return;
  const relays = [
    ...((initData?.__juce__sliders ?? []) as unknown[]).map((id) => [id, getSliderState] as const),
    ...((initData?.__juce__toggles ?? []) as unknown[]).map((id) => [id, getToggleState] as const),
  ];
  for (const [id, getState] of relays) {
    if (typeof id !== "string") continue;
    const value = (parameters as Record<string, unknown>)[id];
    if (typeof value !== "number" || !Number.isFinite(value)) continue;
    given.set(id, value);
    if (watched.has(id)) continue;
    watched.add(id);
    getState(id).valueChangedEvent.addListener(() => given.delete(id));
  }
}

if (inJuce) seedGiven();

/**
 * Takes the start-up data that came with a "reopen" event in place of the current one; a payload
 * that is not readable JSON text of an object counts as none. The previous opening's levels are
 * forgotten.
 */
export function replaceStartup(payload: unknown) {
  if (!inJuce) return;
  startupData = readStartup(payload);
  newestLevels = null;
  seedGiven();
}

/** A list of callbacks; each subscription is its own entry, so removing it twice is harmless, and
    one removed while the list is being called is not called any more. */
function callbackList<T = void>() {
  const entries = new Set<{ callback: (value: T) => void }>();
  return {
    add(callback: (value: T) => void): () => void {
      const entry = { callback };
      entries.add(entry);
      return () => {
        entries.delete(entry);
      };
    },
    notify(value: T) {
      for (const entry of [...entries]) if (entries.has(entry)) entry.callback(value);
    },
    get size() {
      return entries.size;
    },
  };
}

/** A value the page keeps itself, with its subscribers: every control's in preview mode, and a
    stored setting's copy in the page. */
interface PageValue<T> {
  get(): T;
  set(value: T): void;
  subscribe(callback: () => void): () => void;
}

/** The page's values that stand for a parameter, by its ID: the preview's simulation reads the
    settings from here. */
const pageValues = new Map<string, PageValue<number> | PageValue<boolean>>();

function pageValue<T>(initial: T): PageValue<T> {
  let value = initial;
  const callbacks = callbackList();
  return {
    get: () => value,
    set: (v) => {
      value = v;
      callbacks.notify();
    },
    subscribe: (callback) => callbacks.add(callback),
  };
}

/** A parameter's value in the page, starting at `def`; listed under `id` when given. */
export function localParam(def: number, id?: string): ParamHandle {
  const value = pageValue(def);
  if (id !== undefined) pageValues.set(id, value);
  return {
    getScaled: value.get,
    setScaled: value.set,
    dragStarted: () => {},
    dragEnded: () => {},
    subscribe: value.subscribe,
  };
}

/** The current value of the page's own parameter `id` (an on/off one as 0 or 1). */
function pageParameter(id: string): number | undefined {
  const value = pageValues.get(id)?.get();
  return typeof value === "boolean" ? Number(value) : value;
}

export function juceParam(id: string, min: number, max: number): ParamHandle {
  const state = getSliderState(id);
  // The bridge tells its listeners only of values from the native side; the page's own changes
  // are announced here so that every view of the value moves at once.
  const local = callbackList();
  return {
    getScaled: () => given.get(id) ?? state.getScaledValue(),
    // Linear in the value: the bridge maps it back with the relay's own range and interval.
    setScaled: (v) => {
      given.delete(id);
      state.setNormalisedValue((v - min) / (max - min));
      local.notify();
    },
    dragStarted: () => state.sliderDragStarted(),
    dragEnded: () => state.sliderDragEnded(),
    subscribe: (callback) => {
      const notify = () => callback();
      const valueId = state.valueChangedEvent.addListener(notify);
      const propertiesId = state.propertiesChangedEvent.addListener(notify);
      const stopLocal = local.add(notify);
      return () => {
        state.valueChangedEvent.removeListener(valueId);
        state.propertiesChangedEvent.removeListener(propertiesId);
        stopLocal();
      };
    },
  };
}

export function makeParam(id: string, min: number, max: number, def: number): ParamHandle {
  return inJuce ? juceParam(id, min, max) : localParam(def, id);
}

export function makeToggle(id: string): ToggleHandle {
  if (inJuce) {
    const state = getToggleState(id);
    return {
      // As for sliders: the start-up data's value (0 or 1) until the relay's or the page's own.
      get: () => {
        const value = given.get(id);
        return value === undefined ? state.getValue() : value >= 0.5;
      },
      set: (b) => {
        given.delete(id);
        state.setValue(b);
      },
      subscribe: (callback) => {
        const listenerId = state.valueChangedEvent.addListener(() => callback());
        return () => state.valueChangedEvent.removeListener(listenerId);
      },
    };
  }

  const value = pageValue(false);
  pageValues.set(id, value);
  return value;
}

export interface StoredToggle extends ToggleHandle {
  /** Settles once the plug-in's stored value has arrived (at once in preview mode). */
  ready: Promise<void>;
}

/**
 * An on/off setting of the editor that the plug-in keeps in its state, not a host parameter:
 * `given` is its value from the start-up data; when that is not a boolean, it is read once
 * through the native function `getter`. Written through `setter`. Preview mode, or a plug-in
 * without these functions, keeps it in the page, starting off.
 */
export function makeStoredToggle(getter: string, setter: string, given?: unknown): StoredToggle {
  const functions = initData?.__juce__functions ?? [];
  const native = inJuce && functions.includes(getter) && functions.includes(setter);
  const value = pageValue(native && typeof given === "boolean" ? given : false);

  const ready =
    native && typeof given !== "boolean"
      ? getNativeFunction(getter)().then(
          (stored) => value.set(stored === true),
          () => {},
        )
      : Promise.resolve();

  return {
    get: value.get,
    set: (b) => {
      value.set(b);
      if (native) void getNativeFunction(setter)(b);
    },
    subscribe: value.subscribe,
    ready,
  };
}

/** A function of the plug-in's native side, called with plain data; its promise gives the answer.
    Null in preview mode or when the plug-in does not offer it. */
export function nativeFunction(name: string): ((...args: unknown[]) => Promise<unknown>) | null {
  const offered = initData?.__juce__functions as unknown[] | undefined;
  return inJuce && offered?.includes(name) ? getNativeFunction(name) : null;
}

/** JSON text in plain ASCII: every character beyond it written as a \u escape. */
export function asciiJson(value: unknown): string {
  return JSON.stringify(value).replace(
    /[\u007f-\uffff]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`,
  );
}

/**
 * A native function whose arguments go as one string (their JSON array) and whose answer comes
 * back as JSON text, both in plain ASCII: the plug-in's web view cuts text beyond ASCII short on
 * its way between the two sides (a preset's name, say). Null like nativeFunction.
 */
export function packedNativeFunction(name: string): ((...args: unknown[]) => Promise<unknown>) | null {
  const fn = nativeFunction(name);
  if (fn === null) return null;
  return async (...args) => {
    const answer = await fn(asciiJson(args));
    return typeof answer === "string" ? JSON.parse(answer) : answer;
  };
}

/** Reads a "levels" payload; a field that is missing or null counts as 0. */
export function readLevels(payload: unknown): Levels {
  const p = (payload ?? {}) as { in?: number | null; out?: number | null; gr?: number | null };
  return { in: p.in ?? 0, out: p.out ?? 0, gr: p.gr ?? 0 };
}

/** Reads the true-peak fields of a "levels" payload; a missing or non-numeric field counts as 0. */
export function readTruePeaks(payload: unknown): TruePeaks {
  const p = (payload ?? {}) as Record<string, unknown>;
  const peak = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return { in: peak(p.inTp), out: peak(p.outTp) };
}

/** Reads the loudness fields of a "levels" payload; a missing or non-numeric field is null. */
export function readLoudness(payload: unknown): Loudness {
  const p = (payload ?? {}) as Record<string, unknown>;
  const lufs = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);
  return {
    inShortTerm: lufs(p.inLufsS),
    outShortTerm: lufs(p.outLufsS),
    inMomentary: lufs(p.inLufsM),
    outMomentary: lufs(p.outLufsM),
  };
}

export function onLevels(callback: (levels: Levels) => void): () => void {
  return onLevelsEvent((event) => callback(event.levels));
}

export function onLoudness(callback: (loudness: Loudness) => void): () => void {
  return onLevelsEvent((event) => callback(event.loudness));
}

export function onTruePeaks(callback: (peaks: TruePeaks) => void): () => void {
  return onLevelsEvent((event) => callback(event.truePeaks));
}

/** Subscribers to "levels" events, all behind one source. In the plug-in that is one listener on
    the backend, registered as the page starts and never removed: the framework's
    Backend.removeEventListener (JUCE 8.0.6) hands its token on wrongly and leaves a listener in
    place, so listeners registered with every panel would pile up. In preview mode it is the
    simulation, which runs while anything listens. */
const levelsCallbacks = callbackList<LevelsEvent>();
let stopPreview: (() => void) | null = null;
let newestLevels: LevelsEvent | null = null;

function notifyLevels(payload: unknown) {
  newestLevels = { levels: readLevels(payload), truePeaks: readTruePeaks(payload), loudness: readLoudness(payload) };
  levelsCallbacks.notify(newestLevels);
}

if (inJuce) window.__JUCE__?.backend?.addEventListener("levels", notifyLevels);

/** The newest "levels" event of the current opening, or null before its first. The plug-in sends
    levels only when they change: a display that starts after an event starts from this one. */
export function newestLevelsEvent(): LevelsEvent | null {
  return newestLevels;
}

/** Calls `callback` with every "levels" event, from the plug-in or from the preview's simulation;
    gives the function that unsubscribes. */
export function onLevelsEvent(callback: (event: LevelsEvent) => void): () => void {
  if (inJuce) return window.__JUCE__?.backend === undefined ? () => {} : levelsCallbacks.add(callback);

  const stop = levelsCallbacks.add(callback);
  stopPreview ??= runPreview(notifyLevels, pageParameter);
  return () => {
    stop();
    if (levelsCallbacks.size > 0) return;
    stopPreview?.();
    stopPreview = null;
  };
}

/**
 * Calls `callback` with the payload of every "reopen" event: the plug-in hands this page, kept
 * from a closed editor with its web view, to a newly opened editor, and sends that opening's
 * start-up data (the same JSON text as the initialisation data "startup"). Nothing in preview mode.
 */
export function onReopen(callback: (payload: unknown) => void) {
  const backend = window.__JUCE__?.backend;
  if (!inJuce || backend === undefined) return;
  backend.addEventListener("reopen", callback);
}

/**
 * Tells the plug-in that the page starts the opening its current start-up data names (its field
 * "opening", a number): from then on, what the page sends belongs to that opening's editor. A
 * page that has not said so yet is not kept for another editor. Nothing in preview mode or
 * without a number.
 */
export function announceOpening() {
  const backend = window.__JUCE__?.backend;
  const opening = startupData.opening;
  if (!inJuce || backend === undefined || typeof opening !== "number") return;
  backend.emitEvent("opened", { opening });
}

/**
 * Calls `callback` on every "close" event: the editor showing this page is closing, and the
 * plug-in keeps the page, hidden, for the next one. Nothing in preview mode.
 */
export function onClose(callback: () => void) {
  const backend = window.__JUCE__?.backend;
  if (!inJuce || backend === undefined) return;
  backend.addEventListener("close", () => callback());
}

export function useScaled(handle: ParamHandle): number {
  return useSyncExternalStore(handle.subscribe, handle.getScaled);
}

export function useToggle(handle: ToggleHandle): boolean {
  return useSyncExternalStore(handle.subscribe, handle.get);
}
