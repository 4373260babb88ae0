// Start-up: the bridge decides the mode as its module loads, the panel is placed, then rendered
// once its fonts and stored settings are in, so that the first frame drawn is the final one.
// The plug-in may keep the page of a closed editor ("close") and hand it to the next one
// ("reopen"): the panel then starts over the same way from that opening's start-up data, without
// a reload.
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { announceOpening, onClose, onReopen, replaceStartup } from "./bridge";
import { App } from "./App";
import { loadSettings } from "./settings";
import { preloadPresets } from "./usePresets";
import "./styles.css";
import { fitToViewport } from "./viewport";

/** The faces the panel draws with; the body's wordmark face comes from the same file as Archivo 400. */
const FACES = ['400 13px "Space Mono"', '700 10px "Space Mono"', '800 20px "Archivo"', '500 9px "Space Grotesk"'];

/** Names of the start-up's moments on the page's performance timeline, read by the editor-opening
    benchmark: the script starts (or the page is handed to a new editor), the fonts are in, the
    stored settings (output link, presets) are in, rendering starts, and the first frame with the
    panel on it has been drawn. */
const MARK_PREFIX = "marvokin-";
const SCRIPT_MARK = `${MARK_PREFIX}script`;
const REOPEN_MARK = `${MARK_PREFIX}reopen`;
const FONTS_MARK = `${MARK_PREFIX}fonts`;
const SETTINGS_MARK = `${MARK_PREFIX}settings`;
const RENDER_MARK = `${MARK_PREFIX}render`;
const FIRST_FRAME_MARK = `${MARK_PREFIX}first-frame`;

/** Longest wait for the fonts and settings: a missing font file must not keep the panel from showing. */
const START_WAIT_MS = 1500;

const settle = (p: Promise<unknown>) =>
  p.then(
    () => {},
    () => {},
  );

let root: Root | null = null;
let stopFitting: (() => void) | null = null;
/** Counts the starts: only the newest one marks and renders, so that a reopen wins over a start
    still waiting. */
let starts = 0;

/** Places the panel, waits for its fonts and settings (at most START_WAIT_MS), then renders it. */
function start(first: boolean) {
  const own = ++starts;
  const newest = () => own === starts;
  const mark = (name: string) => {
    if (newest()) performance.mark(name);
  };

  stopFitting?.();
  stopFitting = fitToViewport();

  // The fonts are loaded once for the page's life: a reopen finds them in at once.
  const fontsIn = Promise.all(FACES.map((f) => settle(document.fonts.load(f)))).then(() => {
    if (first) mark(FONTS_MARK);
  });
  const settingsIn = Promise.all([loadSettings(), preloadPresets()]).then(() => mark(SETTINGS_MARK));
  const waited = Promise.all([fontsIn, settingsIn]);
  const timeout = new Promise((resolve) => setTimeout(resolve, START_WAIT_MS));

  void Promise.race([waited, timeout]).then(() => {
    if (!newest()) return;
    performance.mark(RENDER_MARK);
    root = createRoot(document.getElementById("root")!);
    root.render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    // A frame callback runs just before its frame is drawn: the first one that finds the panel
    // committed queues a task, which runs once that frame is out.
    const markFirstFrame = () => {
      if (!newest()) return;
      if (document.getElementById("plugin") === null) requestAnimationFrame(markFirstFrame);
      else setTimeout(() => mark(FIRST_FRAME_MARK));
    };
    requestAnimationFrame(markFirstFrame);
  });
}

performance.mark(SCRIPT_MARK);

// A hidden web view goes on drawing: the panel's animations would keep a tenth of a core or more
// busy while the page waits for the next editor. So the panel goes as its editor closes, and a
// start still waiting renders nothing.
onClose(() => {
  ++starts;
  root?.unmount();
  root = null;
});

onReopen((payload) => {
  for (const entry of performance.getEntriesByType("mark"))
    if (entry.name.startsWith(MARK_PREFIX)) performance.clearMarks(entry.name);
  performance.mark(REOPEN_MARK);
  // Nothing of the previous opening stays on the page or keeps listening: the panel goes before
  // the new start-up data comes in, and a fresh one is rendered from that data alone.
  root?.unmount();
  root = null;
  replaceStartup(payload);
  announceOpening();
  start(false);
});

// Listening for both events now, the page tells the plug-in which opening it starts, before it
// asks anything of it.
announceOpening();
start(true);
