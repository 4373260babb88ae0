// The rotary control: vertical drags, wheel steps and double-clicks become values of one handle.
// Drawing is KnobDrawing's job; this file holds the behaviour.
import { useCallback, useEffect, useRef, type PointerEvent } from "react";
import { useScaled, type ParamHandle } from "./bridge";
import { KnobDrawing, knobGeometry } from "./KnobDrawing";
import { commitValue, dragValue, valueAngle, wheelIncrement } from "./knobMath";
import type { KnobSpec } from "./tables";

export interface KnobProps {
  /** The row's key in PARAMS: the element id and the gradients' name. */
  name: string;
  spec: KnobSpec;
  param: ParamHandle;
}

export function Knob({ name, spec, param }: KnobProps) {
  const shown = useScaled(param);
  const drag = useRef({ startY: 0, startVal: 0 });
  const unit = useRef<HTMLDivElement>(null);

  const commit = useCallback(
    (v: number, fine: boolean) => {
      param.setScaled(commitValue(spec, v, fine));
    },
    [spec, param],
  );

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
    drag.current = { startY: e.clientY, startVal: shown };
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
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    param.dragEnded();
  };

  const text = spec.fmt(shown);
  return (
    <div
      ref={unit}
      id={name}
      className="knob-unit"
      role="slider"
      aria-label={spec.label}
      aria-valuemin={spec.min}
      aria-valuemax={spec.max}
      aria-valuenow={shown}
      aria-valuetext={text}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onDoubleClick={() => commit(spec.def, false)}
    >
      <KnobDrawing
        name={name}
        geometry={knobGeometry(spec.size, spec.ringInset)}
        showTicks={spec.ticks ?? true}
        bipolar={spec.bipolar}
        angle={valueAngle(spec, shown)}
      />
      <div className="knob-value">{text}</div>
      <div className="knob-label">{spec.label}</div>
    </div>
  );
}
