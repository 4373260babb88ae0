// A small round on/off button with an icon (the output link, the guard).
import type { ReactNode } from "react";
import { useToggle, type ToggleHandle } from "./bridge";

interface RoundToggleProps {
  id: string;
  title: string;
  handle: ToggleHandle;
  /** Drawn as having no effect at present (class `idle`), still settable. */
  inactive?: boolean;
  /** The icon's SVG paths, drawn in a 16 x 16 box. */
  children: ReactNode;
}

export function RoundToggle({ id, title, handle, inactive = false, children }: RoundToggleProps) {
  const on = useToggle(handle);
  const className = [on && "on", inactive && "idle"].filter(Boolean).join(" ") || undefined;
  return (
    <button id={id} className={className} title={title} aria-pressed={on} onClick={() => handle.set(!on)}>
      <svg viewBox="0 0 16 16" aria-hidden="true">
        {children}
      </svg>
    </button>
  );
}
