// The rotary control: vertical drags, wheel steps, double-clicks, keys and typed values become
// values of one handle. Drawing is KnobDrawing's job; this file holds the behaviour.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { useScaled, type ParamHandle } from "./bridge";
import { KnobDrawing, knobGeometry } from "./KnobDrawing";
import { KnobField } from "./KnobField";
import { keyTarget } from "./knobKeys";
import { commitValue, dragValue, valueAngle, wheelIncrement } from "./knobMath";
import type { KnobKey, KnobSpec } from "./tables";
import { parseTyped } from "./typedValue";

/** A second reading of the value beside its text (the threshold in dBFS): a caption over the text.
    A double-click on it opens the typed field with that text, as one on the value text opens it
    with the value's. */
export interface KnobAside {
  id: string;
  title: string;
  caption: string;
  text: string;
}

export interface KnobProps {
  /** The row's key in PARAMS: the element id and the gradients' name. */
  name: KnobKey;
  spec: KnobSpec;
  param: ParamHandle;
  aside?: KnobAside;
}

export function Knob({ name, spec, param, aside }: KnobProps) {
  const shown = useScaled(param);
  const drag = useRef({ onText: false, startY: 0, startVal: 0 });
  const unit = useRef<HTMLDivElement>(null);
  /** Where the typed field is open: over the value text, over the aside, or nowhere. */
  const [editing, setEditing] = useState<"value" | "aside" | null>(null);

  const commit = useCallback(
    (v: number, fine: boolean) => {
      param.setScaled(commitValue(spec, v, fine));
    },
    [spec, param],
  );

  /** A value set in one go (a key, a typed value): begin, value, end for the host. */
  const commitGesture = (v: number, fine: boolean) => {
    param.dragStarted();
    commit(v, fine);
    param.dragEnded();
  };

  // Registered by hand: React's wheel listeners are passive and could not stop the page scrolling.
  useEffect(() => {
    const el = unit.current;
    if (el === null) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const fine = e.shiftKey;
      // Some platforms turn a wheel turned with Shift held into a horizontal scroll.
      const delta = e.deltaY === 0 && fine ? e.deltaX : e.deltaY;
      commit(param.getScaled() - Math.sign(delta) * wheelIncrement(spec, fine), fine);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [spec, param, commit]);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    // The value text and the aside are where a double-click opens the field: no drag (and no
    // pointer capture, which would send that double-click to the whole knob, where it resets the
    // value).
    if ((e.target as Element).closest(".knob-value, .knob-aside")) {
      drag.current.onText = true;
      return;
    }
    drag.current = { onText: false, startY: e.clientY, startVal: shown };
    e.currentTarget.setPointerCapture(e.pointerId);
    param.dragStarted();
  };

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!e.currentTarget.hasPointerCapture(e.pointerId)) return;
    const fine = e.shiftKey;
    // Always measured from the press, in viewport pixels, so the panel's scale does not matter.
    commit(dragValue(spec, drag.current.startVal, drag.current.startY - e.clientY, fine), fine);
  };

  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (drag.current.onText) {
      drag.current.onText = false;
      return;
    }
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    param.dragEnded();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === "Enter") {
      e.preventDefault();
      setEditing("value");
      return;
    }
    const target = keyTarget(spec, param.getScaled(), e);
    if (target === null) return;
    e.preventDefault();
    commitGesture(target, e.shiftKey);
  };

  const onTyped = (text: string) => {
    const v = parseTyped(name, text);
    if (v === null) return false;
    commitGesture(v, true);
    return true;
  };

  const closeField = (refocus: boolean) => {
    setEditing(null);
    if (refocus) unit.current?.focus();
  };

  const text = spec.fmt(shown);
  const field = (initial: string) => (
    <KnobField initial={initial} label={spec.label} onCommit={onTyped} onClose={closeField} />
  );
  return (
    <div
      ref={unit}
      id={name}
      className="knob-unit"
      role="slider"
      tabIndex={0}
      aria-label={spec.label}
      aria-valuemin={spec.min}
      aria-valuemax={spec.max}
      aria-valuenow={shown}
      aria-valuetext={spec.spoken?.(shown) ?? text}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onDoubleClick={() => commit(spec.def, false)}
      onKeyDown={onKeyDown}
    >
      <KnobDrawing
        name={name}
        geometry={knobGeometry(spec.size, spec.ringInset)}
        showTicks={spec.ticks ?? true}
        bipolar={spec.bipolar}
        angle={valueAngle(spec, shown)}
      />
      <div
        className="knob-value"
        title="Double-click to type a value"
        onDoubleClick={(e) => {
          // Typing, not the unit's reset to the default.
          e.stopPropagation();
          setEditing("value");
        }}
      >
        {text}
        {editing === "value" && field(text)}
      </div>
      <div className="knob-label">{spec.label}</div>
      {aside && (
        <div
          id={aside.id}
          className="knob-aside"
          title={aside.title}
          onDoubleClick={(e) => {
            e.stopPropagation();
            setEditing("aside");
          }}
        >
          <span className="knob-aside-caption">{aside.caption}</span>
          <span className="knob-aside-text">{aside.text}</span>
          {editing === "aside" && field(aside.text)}
        </div>
      )}
    </div>
  );
}
