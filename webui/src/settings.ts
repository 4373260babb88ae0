// The editor's own settings that the plug-in keeps in its state beside the window's width.
import { makeStoredToggle, startup } from "./bridge";

/** Output follows drive; the plug-in's state property behind it comes with the start-up data. */
export const outputLink = makeStoredToggle("getOutputLink", "setOutputLink", startup.outputLink);
