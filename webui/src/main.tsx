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

/** Longest wait for the above: a missing font file must not keep the panel from showing. */
const START_WAIT_MS = 1500;

fitToViewport();

const settle = (p: Promise<unknown>) =>
  p.then(
    () => {},
    () => {},
  );
const waited = Promise.all([...FACES.map((f) => settle(document.fonts.load(f))), outputLink.ready, preloadPresets()]);
const timeout = new Promise((resolve) => setTimeout(resolve, START_WAIT_MS));

void Promise.race([waited, timeout]).then(() => {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
});
