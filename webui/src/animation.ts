// The live displays' drawing (the scope's dots, the gain-reduction readout and history, the
// meters, the loudness readout): every "levels" event goes to each display, which works out what
// it would show, and an animation frame is asked for only when that differs from what is on the
// page. A display at rest (no signal, levels unchanged, history flat, dots settled) schedules
// nothing; with a signal, the frames follow the events (about 30 a second), not the screen's
// refresh. Each area of the panel is drawn in a frame of its own (see drawWaiting).
import { useCallback, useEffect, useRef } from "react";
import { newestLevelsEvent, onLevelsEvent, type LevelsEvent } from "./bridge";
import { LEVELS_INTERVAL_MS } from "./preview";

/** The displays' dynamics are given per frame of a 60 Hz screen (FRAME_MS) and applied for the
    time that has passed between two events, so that they do not depend on the event rate. */
export const FRAME_MS = 1000 / 60;
/** The most time counted between two events: after a pause (a busy machine, a page that was
    hidden) the dynamics go on from where they were. */
const LONGEST_STEP_MS = 250;
/** The plug-in sends "levels" only when they differ from what it sent last: between two, the
    last holds. So while a display is still moving (a meter falling, the history scrolling), the
    last event is taken again at the events' rate once none has come for REPLAY_AFTER_MS, until no
    display has changed for SETTLE_MS (longer than the meters' peak hold). */
const REPLAY_AFTER_MS = 2 * LEVELS_INTERVAL_MS;
const SETTLE_MS = 2000;

/** What a display shows, item by item: texts and attribute values, as they go onto the page. */
export type Picture = readonly string[];

/** Where on the panel a display draws: the scope's box (the scope, its readout and history) or
    the right-hand edge (the meters and the loudness readout below them). */
export type Area = "scope" | "edge";

export interface LiveDisplay<Inputs> {
  area: Area;
  /**
   * Takes one "levels" event, `frames` frame times (fractional) after the one before, with the
   * component's newest inputs; with no event (null, and 0 frames) only looks again, as after a
   * click that changes what it shows. `replayed` when the event is the last one taken again while
   * the displays settle: it carries nothing new to hold. Gives what the display shows now.
   */
  update(event: LevelsEvent | null, frames: number, now: number, inputs: Inputs, replayed: boolean): Picture;
  /** Put the items of a picture that update gave on the page, one writer per item: only those
      that differ from what the page shows are written, since every write costs the web view a
      repaint of what lies under it. */
  writers: readonly ((item: string) => void)[];
}

/** A mounted display: what is on the page, when its picture last changed, when it last took an
    event. */
interface Running {
  area: Area;
  look(event: LevelsEvent | null, frames: number, now: number, replayed: boolean): Picture;
  writers: readonly ((item: string) => void)[];
  shown: Picture;
  changedAt: number;
  tookAt: number | null;
}

const running = new Set<Running>();
let stopEvents: (() => void) | null = null;
let replay: ReturnType<typeof setTimeout> | undefined;

/** The draws waiting for the next frame, by display. */
const waiting = new Map<Running, () => void>();
let frame = 0;

/**
 * Draws the displays of one area that wait, and asks for another frame for the rest. The web view
 * (painting in software) repaints one box around everything that changed in a frame once the
 * changes are more than a few: a box around the scope and the meters is most of the panel, and
 * costs about twice what the two areas cost in frames of their own. With events about 30 a
 * second, the two areas' frames fit between two events on a 60 Hz screen.
 */
function drawWaiting() {
  frame = 0;
  const area = waiting.keys().next().value?.area;
  for (const [display, draw] of [...waiting]) {
    if (display.area !== area) continue;
    waiting.delete(display);
    draw();
  }
  requestFrame();
}

function requestFrame() {
  // A hidden page draws nothing; what waits is drawn once it is shown again.
  if (frame === 0 && waiting.size > 0 && !document.hidden) frame = requestAnimationFrame(drawWaiting);
}

if (typeof document !== "undefined") document.addEventListener("visibilitychange", requestFrame);

function withdraw(display: Running) {
  waiting.delete(display);
  if (waiting.size === 0 && frame !== 0) {
    cancelAnimationFrame(frame);
    frame = 0;
  }
}

const samePicture = (a: Picture, b: Picture) => a.length === b.length && a.every((item, i) => item === b[i]);

/** Draws `picture` on the next frame unless it is what the page shows already. */
function show(display: Running, picture: Picture, now: number) {
  if (samePicture(picture, display.shown)) {
    withdraw(display);
    return;
  }
  display.changedAt = now;
  waiting.set(display, () => {
    display.writers.forEach((write, i) => {
      if (picture[i] !== display.shown[i]) write(picture[i]);
    });
    display.shown = picture;
  });
  requestFrame();
}

/** Gives `event` to `displays`; `replayed` when it is the last one taken again. */
function take(event: LevelsEvent, displays: Iterable<Running>, replayed: boolean) {
  const now = performance.now();
  for (const display of displays) {
    const ms = display.tookAt === null ? LEVELS_INTERVAL_MS : Math.min(LONGEST_STEP_MS, now - display.tookAt);
    display.tookAt = now;
    show(display, display.look(event, ms / FRAME_MS, now, replayed), now);
  }
  clearTimeout(replay);
  replay = undefined;
  if ([...running].some((display) => now - display.changedAt < SETTLE_MS))
    replay = setTimeout(() => take(event, running, true), replayed ? LEVELS_INTERVAL_MS : REPLAY_AFTER_MS);
}

function start(display: Running) {
  running.add(display);
  stopEvents ??= onLevelsEvent((event) => take(event, running, false));
  // Levels that came before it still hold.
  const newest = newestLevelsEvent();
  if (newest !== null) take(newest, [display], false);
}

function stop(display: Running) {
  running.delete(display);
  withdraw(display);
  if (running.size > 0) return;
  stopEvents?.();
  stopEvents = null;
  clearTimeout(replay);
  replay = undefined;
}

/**
 * Runs a live display while the component is mounted. `create` makes it once the component's
 * elements are there; the picture it gives before any event must be the one the component
 * renders. `inputs` are the component's newest values the display reads (its props). Gives a
 * function that has the display look again at once (see LiveDisplay.update).
 */
export function useLiveDisplay<Inputs>(inputs: Inputs, create: () => LiveDisplay<Inputs>): () => void {
  const newest = useRef(inputs);
  useEffect(() => {
    newest.current = inputs;
  });
  const make = useRef(create);
  const lookAgain = useRef(() => {});

  useEffect(() => {
    const display = make.current();
    const look = (event: LevelsEvent | null, frames: number, now: number, replayed = false) =>
      display.update(event, frames, now, newest.current, replayed);
    const entry: Running = {
      area: display.area,
      look,
      writers: display.writers,
      shown: look(null, 0, performance.now()),
      changedAt: -Infinity,
      tookAt: null,
    };
    start(entry);
    lookAgain.current = () => {
      const now = performance.now();
      show(entry, look(null, 0, now), now);
    };
    return () => {
      stop(entry);
      lookAgain.current = () => {};
    };
  }, []);

  return useCallback(() => lookAgain.current(), []);
}
