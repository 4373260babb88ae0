// The small toggle beside the oversampling button that holds the oversampled output at the
// curve's ceiling (the filters ring past it otherwise). Without oversampling there is nothing to
// hold: the button is then drawn inactive, and can still be set for when oversampling comes on.
import type { ToggleHandle } from "./bridge";
import { RoundToggle } from "./RoundToggle";

const TITLE = "Guard: no sample above the ceiling";

export function GuardButton({ handle, active }: { handle: ToggleHandle; active: boolean }) {
  return (
    <RoundToggle
      id="guard"
      title={active ? TITLE : `${TITLE} (inactive: oversampling is off)`}
      handle={handle}
      inactive={!active}
    >
      <path d="M2.5 4.5h11" />
      <path d="M4 12.5c1.6-5 3-7 4-7s2.4 2 4 7" />
    </RoundToggle>
  );
}
