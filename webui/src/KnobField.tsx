// The text field that takes a typed value in place of a knob's value text. Enter commits what
// it can read; Escape or leaving the field cancels; unreadable text stays in the field, marked.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

export interface KnobFieldProps {
  /** The text the field opens with: the knob's value as it shows it. */
  initial: string;
  /** Label for the field, e.g. "Drive". */
  label: string;
  /** Takes the text; false when it is not a value, and the field stays open. */
  onCommit: (text: string) => boolean;
  /** Closes the field; `refocus` when the knob should take the keyboard back (not after a click elsewhere). */
  onClose: (refocus: boolean) => void;
}

/** How long "not a value" stays up after unreadable text. */
export const REFUSED_MS = 1500;

export function KnobField({ initial, label, onCommit, onClose }: KnobFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  const [refused, setRefused] = useState(false);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  useEffect(() => {
    if (!refused) return;
    const timer = setTimeout(() => setRefused(false), REFUSED_MS);
    return () => clearTimeout(timer);
  }, [refused]);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    // The knob's own keys must not act on what is typed here.
    e.stopPropagation();
    if (e.key === "Enter") {
      e.preventDefault();
      if (onCommit(e.currentTarget.value)) onClose(true);
      else {
        setRefused(true);
        e.currentTarget.select();
      }
    } else if (e.key === "Escape") {
      e.preventDefault();
      onClose(true);
    }
  };

  return (
    <span className="knob-field">
      <input
        ref={input}
        className={refused ? "refused" : undefined}
        aria-label={`${label}: type a value`}
        aria-invalid={refused || undefined}
        defaultValue={initial}
        spellCheck={false}
        autoComplete="off"
        onKeyDown={onKeyDown}
        // Leaving the field cancels; the window losing the keyboard (another window, a focus
        // round trip of the embedding) does not.
        onBlur={() => document.hasFocus() && onClose(false)}
        onPointerDown={(e) => e.stopPropagation()}
        onDoubleClick={(e) => e.stopPropagation()}
      />
      {refused && (
        <span className="knob-refused" role="status">
          not a value
        </span>
      )}
    </span>
  );
}
