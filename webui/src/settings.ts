// The editor's own settings that the plug-in keeps in its state beside the window's width.
import { makeStoredToggle } from "./bridge";

/** Output follows drive; the plug-in's state property behind it is read once, at start-up. */
export const outputLink = makeStoredToggle("getOutputLink", "setOutputLink");
