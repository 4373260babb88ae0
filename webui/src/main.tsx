// Start-up: the bridge decides the mode as its module loads, the panel is placed, then rendered
// once its fonts and stored settings are in, so that the first frame drawn is the final one.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./bridge";
import { App } from "./App";
import { outputLink } from "./settings";
import { preloadPresets } from "./usePresets";
import "./styles.css";
import { fitToViewport } from "./viewport";

/** The faces the panel draws with; the body's wordmark face comes from the same file as Archivo 400. */
const FACES = ['400 13px "Space Mono"', '700 10px "Space Mono"', '800 20px "Archivo"'];

/** Names of the start-up's moments on the page's performance timeline, read by the editor-opening
    benchmark: the script starts, the fonts are in, the stored settings (output link, presets) are
    in, rendering starts, and the first frame with the panel on it has been drawn. */
const SCRIPT_MARK = "marvokin-script";
const FONTS_MARK = "marvokin-fonts";
const SETTINGS_MARK = "marvokin-settings";
const RENDER_MARK = "marvokin-render";
const FIRST_FRAME_MARK = "marvokin-first-frame";

/** Longest wait for the fonts and settings: a missing font file must not keep the panel from showing. */
const START_WAIT_MS = 1500;

performance.mark(SCRIPT_MARK);
fitToViewport();

const settle = (p: Promise<unknown>) =>
  p.then(
    () => {},
    () => {},
  );
const fontsIn = Promise.all(FACES.map((f) => settle(document.fonts.load(f)))).then(() => performance.mark(FONTS_MARK));
const settingsIn = Promise.all([outputLink.ready, preloadPresets()]).then(() => performance.mark(SETTINGS_MARK));
const waited = Promise.all([fontsIn, settingsIn]);
const timeout = new Promise((resolve) => setTimeout(resolve, START_WAIT_MS));

void Promise.race([waited, timeout]).then(() => {
  performance.mark(RENDER_MARK);
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  // A frame callback runs just before its frame is drawn: the first one that finds the panel
  // committed queues a task, which runs once that frame is out.
  const markFirstFrame = () => {
    if (document.getElementById("plugin") === null) requestAnimationFrame(markFirstFrame);
    else setTimeout(() => performance.mark(FIRST_FRAME_MARK));
  };
  requestAnimationFrame(markFirstFrame);
});
