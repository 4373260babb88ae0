// The small toggle beside the oversampling button that holds the oversampled output at the
// curve's ceiling (the filters ring past it otherwise).
import type { ToggleHandle } from "./bridge";
import { RoundToggle } from "./RoundToggle";

export function GuardButton({ handle }: { handle: ToggleHandle }) {
  return (
    <RoundToggle id="guard" title="Guard: no sample above the ceiling" handle={handle}>
      <path d="M2.5 4.5h11" />
      <path d="M4 12.5c1.6-5 3-7 4-7s2.4 2 4 7" />
    </RoundToggle>
  );
}
