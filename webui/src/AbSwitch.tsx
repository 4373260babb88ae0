// Two slots of settings: the switch shows the slot in use and swaps to the other one; the copy
// button copies the shown slot's settings into the other.
import type { Presets } from "./usePresets";

export function AbSwitch({ presets }: { presets: Presets }) {
  const { ab, other } = presets;
  return (
    <div className="ab-switch">
      <button id="ab" title={`Settings ${ab} shown: switch to ${other}`} onClick={() => void presets.switchAb()}>
        <span className={ab === "A" ? "on" : undefined}>A</span>
        <span className={ab === "B" ? "on" : undefined}>B</span>
      </button>
      <button id="ab-copy" title={`Copy ${ab} to ${other}`} onClick={() => void presets.copyAb()}>
        {`${ab}\u2192${other}`}
      </button>
    </div>
  );
}
