// The small toggle beside the oversampling button that holds the oversampled output at the
// curve's ceiling (the filters ring past it otherwise).
import { useToggle, type ToggleHandle } from "./bridge";

export function GuardButton({ handle }: { handle: ToggleHandle }) {
  const on = useToggle(handle);
  return (
    <button
      id="guard"
      className={on ? "on" : undefined}
      title="Guard: no sample above the ceiling"
      aria-pressed={on}
      onClick={() => handle.set(!on)}
    >
      <svg viewBox="0 0 16 16" aria-hidden="true">
        <path d="M2.5 4.5h11" />
        <path d="M4 12.5c1.6-5 3-7 4-7s2.4 2 4 7" />
      </svg>
    </button>
  );
}
