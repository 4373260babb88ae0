// The stereo mode in the scope's empty lower-right corner (no curve passes there): a small
// switch of three segments that takes the keyboard as one radio group (arrows, Home and End,
// Delete for the default, Enter to type a mode's name), and above it the side drive's small knob,
// which acts in mid/side only.
import { useRef, useState, type KeyboardEvent } from "react";
import { useScaled, type ParamHandle } from "./bridge";
import { Knob } from "./Knob";
import { KnobField } from "./KnobField";
import { MID_SIDE, PARAMS, STEREO_MODE_DEFAULT, STEREO_MODES } from "./tables";
import { parseChoice } from "./typedValue";

export interface StereoSwitchProps {
  mode: ParamHandle;
  side: ParamHandle;
}

/** The mode a key asks for from `index`, or null for a key the group leaves alone. */
export function stereoKeyTarget(index: number, key: string): number | null {
  const n = STEREO_MODES.length;
  switch (key) {
    case "ArrowRight":
    case "ArrowDown":
      return (index + 1) % n;
    case "ArrowLeft":
    case "ArrowUp":
      return (index + n - 1) % n;
    case "Home":
      return 0;
    case "End":
      return n - 1;
    case "Delete":
    case "Backspace":
      return STEREO_MODE_DEFAULT;
    default:
      return null;
  }
}

export function StereoSwitch({ mode, side }: StereoSwitchProps) {
  const index = Math.round(useScaled(mode));
  const [editing, setEditing] = useState(false);
  const chips = useRef<(HTMLButtonElement | null)[]>([]);
  // The mode a typed name chose: the field closes before the chips show it.
  const typed = useRef<number | null>(null);

  /** A mode set in one go: begin, value, end for the host. */
  const choose = (i: number) => {
    mode.dragStarted();
    mode.setScaled(i);
    mode.dragEnded();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === "Enter") {
      e.preventDefault();
      setEditing(true);
      return;
    }
    const target = stereoKeyTarget(index, e.key);
    if (target === null) return;
    e.preventDefault();
    choose(target);
    chips.current[target]?.focus();
  };

  const onTyped = (text: string) => {
    const i = parseChoice("stereo_mode", text);
    if (i === null) return false;
    choose(i);
    typed.current = i;
    return true;
  };

  const closeField = (refocus: boolean) => {
    setEditing(false);
    if (refocus) chips.current[typed.current ?? index]?.focus();
    typed.current = null;
  };

  return (
    <div id="stereo">
      <div className={index === MID_SIDE ? "stereo-side" : "stereo-side idle"} title="Side drive (mid/side)">
        <Knob name="side" spec={PARAMS.side} param={side} />
      </div>
      <div className="stereo-modes" role="radiogroup" aria-label="Stereo mode" onKeyDown={onKeyDown}>
        {STEREO_MODES.map((m, i) => (
          <button
            key={m.name}
            ref={(el) => {
              chips.current[i] = el;
            }}
            className={i === index ? "on" : undefined}
            role="radio"
            aria-checked={i === index}
            tabIndex={i === index ? 0 : -1}
            title={m.name}
            onClick={() => choose(i)}
          >
            {m.label}
          </button>
        ))}
        {editing && (
          <KnobField
            initial={STEREO_MODES[index]?.name ?? ""}
            label="Stereo mode"
            onCommit={onTyped}
            onClose={closeField}
          />
        )}
      </div>
    </div>
  );
}
