// Measures texts as a reader meets them: the size in screen pixels and the contrast against what
// lies under them (WCAG's contrast ratio), from the page's computed styles.

/**
 * Runs in the page. For every element matching one of `selectors` that shows text of its own and
 * is not disabled: a name, its text, its font size in screen pixels, its contrast ratio, its font
 * family and its box. Text colour and backgrounds are composited with their alpha and the
 * opacities above them; the panel's glow and grain layers are left out.
 */
export function measureTexts(selectors) {
  const parse = (css) => {
    const m = css.match(/rgba?\(([^)]*)\)/);
    if (m === null) return [0, 0, 0, 0];
    const [r, g, b, a = 1] = m[1]
      .split(/[\s,/]+/)
      .filter(Boolean)
      .map(Number);
    return [r, g, b, a];
  };
  // `top` over `bottom`, both [r, g, b, alpha].
  const over = (top, bottom) => {
    const a = top[3] + bottom[3] * (1 - top[3]);
    if (a === 0) return [0, 0, 0, 0];
    return [0, 1, 2].map((i) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a).concat(a);
  };
  const background = (el) => {
    const layers = [];
    for (let e = el; e !== null; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c[3] === 0) continue;
      layers.push(c);
      if (c[3] >= 1) break;
    }
    return layers.reduceRight((under, layer) => over(layer, under), [0, 0, 0, 1]);
  };
  const opacity = (el) => {
    let o = 1;
    for (let e = el; e !== null; e = e.parentElement) o *= Number(getComputedStyle(e).opacity);
    return o;
  };
  const channel = (v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const panelScale = document.getElementById("plugin").getBoundingClientRect().width / 620;
  const ownText = (el) =>
    [...el.childNodes]
      .filter((n) => n.nodeType === Node.TEXT_NODE)
      .map((n) => n.textContent)
      .join("")
      .trim();

  const found = [];
  for (const selector of selectors) {
    for (const el of document.querySelectorAll(selector)) {
      const text = ownText(el);
      if (text === "" || el.disabled) continue;
      const style = getComputedStyle(el);
      const svg = el instanceof SVGElement;
      const scale = svg ? el.getScreenCTM().a : panelScale;
      const under = background(el);
      const colour = parse(svg ? style.fill : style.color);
      colour[3] *= opacity(el);
      const r = el.getBoundingClientRect();
      found.push({
        name: `${selector} "${text}"`,
        text,
        px: Math.round(parseFloat(style.fontSize) * scale * 100) / 100,
        contrast: Math.round(ratio(over(colour, under), under) * 100) / 100,
        family: style.fontFamily,
        box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
      });
    }
  }
  return found;
}
