// A handle for every parameter in the plug-in's table, made from its rows: an on/off parameter
// (kind "toggle") as a toggle, every other one as a value over its range from its default.
import { makeParam, makeToggle, type ParamHandle, type ToggleHandle } from "./bridge";
import { PARAMETERS } from "./tables";

export interface ParameterHandles {
  /** The parameters with a value (knobs and choices), by ID, in the table's order. */
  values: ReadonlyMap<string, ParamHandle>;
  /** The on/off parameters, by ID, in the table's order. */
  toggles: ReadonlyMap<string, ToggleHandle>;
  /** The value parameter `id`; an ID the table does not hold as one is a fault of the page's own code. */
  value(id: string): ParamHandle;
  /** The on/off parameter `id`; likewise. */
  toggle(id: string): ToggleHandle;
}

export function parameterHandles(): ParameterHandles {
  const values = new Map<string, ParamHandle>();
  const toggles = new Map<string, ToggleHandle>();
  for (const row of PARAMETERS) {
    if (row.kind === "toggle") toggles.set(row.id, makeToggle(row.id));
    else values.set(row.id, makeParam(row.id, row.start, row.end, row.default));
  }
  const found = <T>(map: ReadonlyMap<string, T>, id: string, what: string): T => {
    const handle = map.get(id);
    if (handle === undefined) throw new Error(`no ${what} parameter "${id}" in the plug-in's table`);
    return handle;
  };
  return {
    values,
    toggles,
    value: (id) => found(values, id, "value"),
    toggle: (id) => found(toggles, id, "on/off"),
  };
}
