// The presets' state and actions, shared by the preset bar in the header and the A/B switch in
// the footer: the list (factory presets, then the user's by name), the preset last applied and
// whether the settings still match it, saving and deleting, and the A/B slots.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { packedNativeFunction, startup } from "./bridge";
import type { ParameterHandles } from "./handles";
import {
  byName,
  matchesPreset,
  memoryBackend,
  nativeBackend,
  readPresetsAtOpening,
  type AbSlot,
  type PresetBackend,
  type Session,
  type UserPresetEntry,
} from "./presetStore";
import { FACTORY_PRESETS, PARAMETERS, PARAMS, stepPreset, type KnobKey, type PresetValues } from "./tables";

/** The handles presets read and set: every parameter's. */
export type PresetHandles = ParameterHandles;

export interface PresetEntry {
  name: string;
  factory: boolean;
  damaged: boolean;
  problem?: string;
}

/** What the preset bar is doing: showing the name, asking for one, or asking to confirm. */
export type PresetMode = "normal" | "naming" | "overwrite" | "delete";

const KNOB_ORDER: readonly KnobKey[] = ["drive", "threshold", "output", "monolow", "mix", "side"];
const BYPASS = "bypass";
const MESSAGE_MS = 2500;
const INIT = FACTORY_PRESETS[0];

/** The order presets are applied in: the knobs in their fixed order, then the other parameters
    in the table's order; bypass comes last, and only when asked. */
function applicationOrder(handles: PresetHandles): string[] {
  const knobs = KNOB_ORDER.map((key) => PARAMS[key].id);
  const rest = [...handles.values.keys(), ...handles.toggles.keys()];
  const inTable = PARAMETERS.map((row) => row.id).filter((id) => rest.includes(id) && !knobs.includes(id));
  return [...knobs, ...inTable.filter((id) => id !== BYPASS)];
}

/** Sends preset values as stored: the knobs in their fixed order, then curve, oversampling,
    delta, guard, the true-peak ceiling and stereo mode (the table's order). Bypass only when
    asked (an A/B switch): loading a preset never bypasses. */
export function applyValues(values: PresetValues, handles: PresetHandles, withBypass = false) {
  const ids = applicationOrder(handles);
  if (withBypass) ids.push(BYPASS);
  for (const id of ids) {
    const value = values[id];
    if (value === undefined) continue;
    const toggle = handles.toggles.get(id);
    if (toggle !== undefined) toggle.set(value >= 0.5);
    else handles.value(id).setScaled(value);
  }
}

/** The current settings, by parameter ID in the table's order (an on/off one as 0 or 1). */
function useLiveValues(handles: PresetHandles): PresetValues {
  const subscribe = useCallback(
    (callback: () => void) => {
      const stops = [...handles.values.values(), ...handles.toggles.values()].map((h) => h.subscribe(callback));
      return () => stops.forEach((stop) => stop());
    },
    [handles],
  );
  const snapshot = useRef<PresetValues | null>(null);
  const read = () => {
    const now: PresetValues = {};
    for (const { id } of PARAMETERS) {
      const toggle = handles.toggles.get(id);
      const value = toggle !== undefined ? Number(toggle.get()) : handles.values.get(id)?.getScaled();
      if (value !== undefined) now[id] = value;
    }
    const last = snapshot.current;
    // The same object while nothing has changed, as useSyncExternalStore requires.
    if (last !== null && Object.keys(now).every((id) => now[id] === last[id])) return last;
    snapshot.current = now;
    return now;
  };
  return useSyncExternalStore(subscribe, read);
}

/** The plug-in's presets when the page runs inside it, else presets in memory. */
export function makePresetBackend(): PresetBackend {
  if (packedNativeFunction("presetList") === null) return memoryBackend();
  return nativeBackend((name, ...args) => {
    const fn = packedNativeFunction(name);
    return fn ? fn(...args) : Promise.reject(new Error(`the plug-in offers no ${name}`));
  });
}

interface Preloaded {
  backend: PresetBackend;
  session?: Session;
  list?: UserPresetEntry[];
}

let preloaded: Preloaded | null = null;

/** Takes the preset kept with the project and the user's presets from the current start-up data,
    or else starts reading them, at every start of the panel; the page waits for them before its
    first frame, so that frame already shows the stored name and the stepper already knows the
    user's presets. A failure leaves the hook to ask again. */
export function preloadPresets(): Promise<void> {
  const entry: Preloaded = { backend: makePresetBackend() };
  preloaded = entry;
  const given = packedNativeFunction("presetList") === null ? null : readPresetsAtOpening(startup().presets);
  if (given !== null) {
    entry.session = given.session;
    entry.list = given.list;
    return Promise.resolve();
  }
  return (async () => {
    try {
      entry.session = await entry.backend.session();
      entry.list = await entry.backend.list();
    } catch {
      // the hook's own request reports nothing either; it simply shows the factory presets
    }
  })();
}

const FACTORY_ENTRIES: PresetEntry[] = FACTORY_PRESETS.map(({ name }) => ({ name, factory: true, damaged: false }));

export function usePresets(handles: PresetHandles, givenBackend?: PresetBackend) {
  const [start] = useState(() => (givenBackend === undefined ? preloaded : null));
  const [backend] = useState(() => givenBackend ?? start?.backend ?? makePresetBackend());
  const [userPresets, setUserPresets] = useState<UserPresetEntry[]>(start?.list ?? []);
  const [name, setName] = useState(start?.session?.name || INIT.name);
  const [baseline, setBaseline] = useState<PresetValues>(start?.session?.name ? start.session.values : INIT.values);
  const [ab, setAb] = useState<AbSlot>(start?.session?.ab ?? "A");
  const [mode, setMode] = useState<PresetMode>("normal");
  const [draft, setDraft] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const live = useLiveValues(handles);

  const entries = useMemo<PresetEntry[]>(
    () => [
      ...FACTORY_ENTRIES,
      ...[...userPresets].sort((a, b) => byName(a.name, b.name)).map((p) => ({ ...p, factory: false })),
    ],
    [userPresets],
  );
  const index = entries.findIndex((e) => e.name === name);
  const current: PresetEntry | undefined = entries[index];

  // The preset last applied comes back with the project; nothing is applied at start. What the
  // page already has from its start is not asked for again.
  const preloadedAll = start?.session !== undefined && start.list !== undefined;
  useEffect(() => {
    if (preloadedAll) return;
    let mounted = true;
    void (async () => {
      const session = await backend.session();
      const list = await backend.list();
      if (!mounted) return;
      setUserPresets(list);
      setAb(session.ab);
      if (session.name !== "") {
        setName(session.name);
        setBaseline(session.values);
      }
    })();
    return () => {
      mounted = false;
    };
  }, [backend, preloadedAll]);

  useEffect(() => {
    if (message === null) return;
    const timer = setTimeout(() => setMessage(null), MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [message]);

  const refresh = async () => setUserPresets(await backend.list());

  const show = (presetName: string, values: PresetValues) => {
    setName(presetName);
    setBaseline(values);
    void backend.applied(presetName, values);
  };

  /** A preset that cannot be applied (damaged, unreadable) is shown by name, never applied. */
  const showUnusable = (presetName: string, why: string) => {
    setName(presetName);
    setBaseline({});
    setMessage(why);
  };

  const step = async (d: number) => {
    setMode("normal");
    setMessage(null);
    // From a preset that is no longer listed (deleted), the first step goes to either end.
    const from = index >= 0 ? index : d > 0 ? -1 : entries.length;
    const entry = entries[stepPreset(from, d, entries.length)];
    if (entry.factory) {
      const values = FACTORY_PRESETS.find((p) => p.name === entry.name)!.values;
      applyValues(values, handles);
      show(entry.name, values);
      return;
    }
    if (entry.damaged) {
      showUnusable(entry.name, `${entry.name}: damaged`);
      return;
    }
    const loaded = await backend.load(entry.name);
    if ("error" in loaded) {
      showUnusable(entry.name, loaded.error);
      return;
    }
    applyValues(loaded.values, handles);
    show(entry.name, loaded.values);
  };

  const startNaming = () => {
    setDraft(current && !current.factory ? name : "");
    setMode("naming");
  };

  const save = async (overwrite: boolean) => {
    const result = await backend.save(draft, live, overwrite);
    if ("exists" in result) {
      setMode("overwrite");
      return;
    }
    setMode("normal");
    if ("error" in result) {
      setMessage(result.error);
      return;
    }
    await refresh();
    show(draft.trim(), live);
    setMessage("saved");
  };

  const remove = async () => {
    setMode("normal");
    const result = await backend.remove(name);
    if ("error" in result) {
      setMessage(result.error);
      return;
    }
    await refresh();
    // The settings stay as they are, but no preset holds them any more: none is in force, and
    // the plug-in keeps none for the project.
    setName("");
    setBaseline({});
    void backend.applied("", {});
    setMessage("deleted");
  };

  const switchAb = async () => {
    setMode("normal");
    const { session, apply } = await backend.abSwitch(live);
    if (apply) applyValues(apply, handles, true);
    setAb(session.ab);
    setName(session.name === "" ? INIT.name : session.name);
    setBaseline(session.name === "" ? INIT.values : session.values);
  };

  const other: AbSlot = ab === "A" ? "B" : "A";
  const copyAb = async () => {
    await backend.abCopy(live);
    setMessage(`${ab} copied to ${other}`);
  };

  const modified = Object.keys(baseline).length > 0 && !matchesPreset(live, baseline);
  return {
    name,
    current,
    modified,
    mode,
    setMode,
    draft,
    setDraft,
    message,
    step,
    startNaming,
    save,
    remove,
    ab,
    other,
    switchAb,
    copyAb,
  };
}

export type Presets = ReturnType<typeof usePresets>;
