// A glow as an SVG filter: the same picture as the CSS filter drop-shadow(0 0 blur colour),
// which Chromium draws on SVG shapes but WebKit (the plug-in's web view) ignores there. A filter
// referenced with url() draws in both.

export interface GlowFilterProps {
  id: string;
  /** Blur radius in user units, as in drop-shadow(): the standard deviation is half of it. */
  blur: number;
  colour: string;
  opacity: number;
  /** The area the glow may cover, in the user units of the shapes that use it: fixed rather
      than relative to a shape's box, which is empty for a flat or very short stroke and would
      then clip the stroke itself. For a shape that moves, `boxUnits` gives it in units of the
      shape's own box instead, so that a move repaints only around the shape, not the whole
      area. */
  x: number;
  y: number;
  width: number;
  height: number;
  boxUnits?: boolean;
}

export function GlowFilter({ id, blur, colour, opacity, x, y, width, height, boxUnits = false }: GlowFilterProps) {
  return (
    // CSS filter functions work in sRGB; SVG filters default to linear RGB.
    <filter
      id={id}
      filterUnits={boxUnits ? "objectBoundingBox" : "userSpaceOnUse"}
      x={x}
      y={y}
      width={width}
      height={height}
      colorInterpolationFilters="sRGB"
    >
      <feDropShadow dx={0} dy={0} stdDeviation={blur / 2} floodColor={colour} floodOpacity={opacity} />
    </filter>
  );
}
