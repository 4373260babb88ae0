// The editor's own settings that the plug-in keeps in its state beside the window's width.
import { makeStoredToggle, startup, type StoredToggle } from "./bridge";

const makeOutputLink = () => makeStoredToggle("getOutputLink", "setOutputLink", startup().outputLink);

let link: StoredToggle | null = null;

/** Makes the settings anew from the current start-up data; settles once they are all in. */
export function loadSettings(): Promise<void> {
  link = makeOutputLink();
  return link.ready;
}

/** Output follows drive: the store of the current opening. */
export function outputLink(): StoredToggle {
  link ??= makeOutputLink();
  return link;
}
