// Where the user's presets and the A/B slots live. Inside the plug-in they are files and state
// on the native side, reached through its native functions (usePresets picks the backend); in
// preview mode they live in memory for as long as the page is open, so the preset bar works the
// same in a plain browser.
import table from "./generated/parameters.json";
import { FACTORY_PRESETS, type PresetValues } from "./tables";

export interface UserPresetEntry {
  name: string;
  damaged: boolean;
  problem?: string;
}

export type AbSlot = "A" | "B";

/** The preset last applied (its name and values) and the A/B slot shown. */
export interface Session {
  name: string;
  values: PresetValues;
  ab: AbSlot;
}

export type SaveResult = { ok: true } | { exists: true } | { error: string };
export type LoadResult = { values: PresetValues } | { error: string };

export interface PresetBackend {
  list(): Promise<UserPresetEntry[]>;
  load(name: string): Promise<LoadResult>;
  /** Saves `live`, the current settings; a name in use is only replaced with `overwrite`. */
  save(name: string, live: PresetValues, overwrite: boolean): Promise<SaveResult>;
  remove(name: string): Promise<{ ok: true } | { error: string }>;
  session(): Promise<Session>;
  applied(name: string, values: PresetValues): Promise<void>;
  /** Keeps `live` in the shown slot and shows the other one; gives the values that the page must
      apply itself (preview), or null when the plug-in applied them already. */
  abSwitch(live: PresetValues): Promise<{ session: Session; apply: PresetValues | null }>;
  abCopy(live: PresetValues): Promise<void>;
}

/** Longest name in characters, and in bytes of UTF-8 (file systems take 255 per name). */
export const MAX_NAME_LENGTH = table.presetName.maxLength;
export const MAX_NAME_BYTES = table.presetName.maxBytes;

/** The name to save under (trimmed), or why it cannot be one; the plug-in applies the same rules. */
export function checkName(name: string): { name: string } | { error: string } {
  const trimmed = name.trim();
  if (trimmed === "") return { error: "give the preset a name" };
  if ([...trimmed].length > MAX_NAME_LENGTH || new TextEncoder().encode(trimmed).length > MAX_NAME_BYTES)
    return { error: "the name is too long" };
  if (trimmed.startsWith(".")) return { error: 'the name cannot start with "."' };
  if (/[/\\]/.test(trimmed)) return { error: 'the name cannot hold "/" or "\\"' };
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f-\u009f]/.test(trimmed)) return { error: "the name cannot hold control characters" };
  if (FACTORY_PRESETS.some((p) => p.name.toLowerCase() === trimmed.toLowerCase()))
    return { error: "a factory preset has that name" };
  return { name: trimmed };
}

/** Names in the stepper's order for user presets: by name, ignoring case, numbers by value. */
export function byName(a: string, b: string): number {
  return a.localeCompare(b, "en", { sensitivity: "base", numeric: true });
}

/** User presets and A/B slots in memory: the page's stand-in for the plug-in's native side. */
export function memoryBackend(): PresetBackend {
  const presets = new Map<string, PresetValues>();
  let session: Session = { name: "", values: {}, ab: "A" };
  const slots: Partial<Record<AbSlot, { name: string; preset: PresetValues; values: PresetValues }>> = {};
  const other = (slot: AbSlot): AbSlot => (slot === "A" ? "B" : "A");

  return {
    list: async () => [...presets.keys()].sort(byName).map((name) => ({ name, damaged: false })),
    load: async (name) => {
      const values = presets.get(name.trim());
      return values ? { values: { ...values } } : { error: "no such preset" };
    },
    save: async (name, live, overwrite) => {
      const checked = checkName(name);
      if ("error" in checked) return checked;
      if (presets.has(checked.name) && !overwrite) return { exists: true };
      presets.set(checked.name, { ...live });
      return { ok: true };
    },
    remove: async (name) => (presets.delete(name.trim()) ? { ok: true } : { error: "no such preset" }),
    session: async () => ({ ...session }),
    applied: async (name, values) => {
      session = { ...session, name, values: { ...values } };
    },
    abSwitch: async (live) => {
      const from = session.ab;
      const to = other(from);
      const current = { name: session.name, preset: session.values, values: { ...live } };
      const target = slots[to] ?? current;
      slots[from] = current;
      slots[to] = target;
      session = { name: target.name, values: target.preset, ab: to };
      return { session: { ...session }, apply: target.values };
    },
    abCopy: async (live) => {
      slots[other(session.ab)] = { name: session.name, preset: session.values, values: { ...live } };
    },
  };
}

/** The presets' state when the page opens: the session and the user's presets. */
export interface PresetsAtOpening {
  session: Session;
  list: UserPresetEntry[];
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** Reads the presets' part of the start-up data ({ session, list } as the native functions give
    them); null when any of it is missing or not of its kind, so that the page asks instead. */
export function readPresetsAtOpening(value: unknown): PresetsAtOpening | null {
  if (!isRecord(value) || !isRecord(value.session) || !Array.isArray(value.list)) return null;
  const { name, values, ab } = value.session;
  if (typeof name !== "string" || (ab !== "A" && ab !== "B") || !isRecord(values)) return null;
  if (!Object.values(values).every((v) => typeof v === "number" && Number.isFinite(v))) return null;

  const list: UserPresetEntry[] = [];
  for (const entry of value.list) {
    if (!isRecord(entry) || typeof entry.name !== "string" || typeof entry.damaged !== "boolean") return null;
    if (entry.problem !== undefined && typeof entry.problem !== "string") return null;
    list.push({ name: entry.name, damaged: entry.damaged, ...(entry.problem ? { problem: entry.problem } : {}) });
  }
  return { session: { name, values: { ...(values as PresetValues) }, ab }, list };
}

/** The plug-in's native functions, answering as the memory backend does. */
export function nativeBackend(call: (name: string, ...args: unknown[]) => Promise<unknown>): PresetBackend {
  return {
    list: async () => (await call("presetList")) as UserPresetEntry[],
    load: async (name) => (await call("presetLoad", name)) as LoadResult,
    save: async (name, _live, overwrite) => (await call("presetSave", name, overwrite)) as SaveResult,
    remove: async (name) => (await call("presetDelete", name)) as { ok: true } | { error: string },
    session: async () => (await call("presetSession")) as Session,
    applied: async (name, values) => {
      await call("presetApplied", name, values);
    },
    abSwitch: async () => ({ session: (await call("abSwitch")) as Session, apply: null }),
    abCopy: async () => {
      await call("abCopy");
    },
  };
}

/** True when `live` holds every value of `preset` (bypass aside), within the rounding that
    the plug-in's parameters apply. */
export function matchesPreset(live: PresetValues, preset: PresetValues): boolean {
  return Object.entries(preset).every(([id, value]) => {
    if (id === "bypass") return true;
    const current = live[id];
    return current !== undefined && Math.abs(current - value) <= 1e-3 * Math.max(1, Math.abs(value));
  });
}
