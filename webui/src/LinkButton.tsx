// The small toggle that makes output follow drive.
import { useToggle, type ToggleHandle } from "./bridge";

export function LinkButton({ handle }: { handle: ToggleHandle }) {
  const on = useToggle(handle);
  return (
    <button
      id="link"
      className={on ? "on" : undefined}
      title="Output follows drive"
      aria-pressed={on}
      onClick={() => handle.set(!on)}
    >
      <svg viewBox="0 0 16 16" aria-hidden="true">
        <path d="M6.5 9.5l3-3" />
        <path d="M7.2 4.6l1.4-1.4a2.6 2.6 0 0 1 3.7 3.7l-1.4 1.4" />
        <path d="M8.8 11.4l-1.4 1.4a2.6 2.6 0 0 1-3.7-3.7l1.4-1.4" />
      </svg>
    </button>
  );
}
