// Scales the fixed-size panel into whatever size the window has, keeping its aspect ratio.

/** The panel's design size in CSS pixels. */
export const DESIGN = { width: 620, height: 380 } as const;

export interface Size {
  readonly width: number;
  readonly height: number;
}

/** The three custom property values for a window of w × h, or null when there is nothing to fit into. */
export function placement(w: number, h: number, design: Size = DESIGN) {
  const s = Math.min(w / design.width, h / design.height);
  if (!(s > 0)) return null;
  return {
    scale: String(s),
    x: `${(w - design.width * s) / 2}px`,
    y: `${(h - design.height * s) / 2}px`,
  };
}

/** Places the panel now and on every resize; gives a function that stops following the window. */
export function fitToViewport(design: Size = DESIGN): () => void {
  const root = document.documentElement;
  const apply = () => {
    const p = placement(window.innerWidth, window.innerHeight, design);
    if (p === null) return;
    root.style.setProperty("--ui-scale", p.scale);
    root.style.setProperty("--ui-x", p.x);
    root.style.setProperty("--ui-y", p.y);
  };

  apply();
  const observer = new ResizeObserver(apply);
  observer.observe(root);
  window.addEventListener("resize", apply);
  return () => {
    observer.disconnect();
    window.removeEventListener("resize", apply);
  };
}
