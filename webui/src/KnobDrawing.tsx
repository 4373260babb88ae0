// Pure SVG drawing of a knob: everything follows from the size and the value's angle.
import { useMemo } from "react";
import { GlowFilter } from "./GlowFilter";
import { START, SWEEP, arcPath, polar } from "./knobMath";

export interface KnobGeometry {
  m: number;
  c: number;
  g: number;
  intervals: number;
  pointerWidth: number;
  /** The fill arc's glow: drop-shadow(0 0 blur accent) at this opacity. */
  glow: { blur: number; opacity: number };
}

/** Knobs narrower than this get the coarser scale and the thinner pointer. */
const SMALL_BELOW = 80;

/** Knobs narrower than this (the header's mix knob) get a tighter, fainter glow. */
const TINY_BELOW = 40;

export function knobGeometry(size: number, ringInset = 7): KnobGeometry {
  const small = size < SMALL_BELOW;
  return {
    m: size,
    c: size / 2,
    g: size / 2 - ringInset,
    intervals: small ? 12 : 24,
    pointerWidth: small ? 3 : 4,
    glow: size < TINY_BELOW ? { blur: 3, opacity: 0x59 / 255 } : { blur: 5, opacity: 0x8c / 255 },
  };
}

interface Tick {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  major: boolean;
}

export function tickLines(c: number, g: number, n: number): Tick[] {
  const ticks: Tick[] = [];
  for (let t = 0; t <= n; t++) {
    const a = START + (t / n) * SWEEP;
    const major = t % (n / 4) === 0;
    const [x1, y1] = polar(c, c, major ? g + 1 : g + 2, a);
    const [x2, y2] = polar(c, c, g + 5, a);
    ticks.push({ x1, y1, x2, y2, major });
  }
  return ticks;
}

export interface KnobDrawingProps {
  /** Unique on the page; names the two gradients and the glow. */
  name: string;
  geometry: KnobGeometry;
  showTicks: boolean;
  bipolar: boolean;
  /** The value's angle in degrees. */
  angle: number;
}

export function KnobDrawing({ name, geometry, showTicks, bipolar, angle }: KnobDrawingProps) {
  const { m, c, g, intervals, pointerWidth, glow } = geometry;
  const ticks = useMemo(() => (showTicks ? tickLines(c, g, intervals) : []), [c, g, intervals, showTicks]);
  const deep = `face-${name}-deep`;
  const bezel = `face-${name}-bezel`;
  const fillGlow = `fill-${name}-glow`;
  const glowMargin = 2 * glow.blur;
  const from = bipolar ? 0 : START;
  const [px1, py1] = polar(c, c, 0.42 * g, angle);
  const [px2, py2] = polar(c, c, 0.7 * g, angle);

  return (
    <svg width={m} height={m} viewBox={`0 0 ${m} ${m}`}>
      <defs>
        <radialGradient id={deep} cx="0.5" cy="0.28" r="0.9">
          <stop offset="0" stopColor="#2E2921" />
          <stop offset="0.45" stopColor="#1C1916" />
          <stop offset="0.85" stopColor="#0E0C0B" />
          <stop offset="1" stopColor="#080707" />
        </radialGradient>
        <linearGradient id={bezel} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#3A352C" />
          <stop offset="0.5" stopColor="#15130F" />
          <stop offset="1" stopColor="#2A261F" />
        </linearGradient>
        <GlowFilter
          id={fillGlow}
          blur={glow.blur}
          colour="#00fddc"
          opacity={glow.opacity}
          x={-glowMargin}
          y={-glowMargin}
          width={m + 2 * glowMargin}
          height={m + 2 * glowMargin}
        />
      </defs>
      {ticks.map((t, i) => (
        <line key={i} className="tick" x1={t.x1} y1={t.y1} x2={t.x2} y2={t.y2} strokeWidth={t.major ? 1.6 : 1} />
      ))}
      <path className="track" d={arcPath(c, c, g, START, START + SWEEP)} strokeWidth={3} />
      <path
        className="fill"
        d={arcPath(c, c, g, Math.min(from, angle), Math.max(from, angle))}
        strokeWidth={3}
        filter={`url(#${fillGlow})`}
      />
      <circle className="bezel" cx={c} cy={c} r={0.85 * g} fill={`url(#${bezel})`} strokeWidth={1} />
      <circle className="face" cx={c} cy={c} r={0.72 * g} fill={`url(#${deep})`} />
      {bipolar && <circle className="detent" cx={c} cy={c - g - 4} r={1.6} />}
      <line className="pointer" x1={px1} y1={py1} x2={px2} y2={py2} strokeWidth={pointerWidth} />
    </svg>
  );
}
