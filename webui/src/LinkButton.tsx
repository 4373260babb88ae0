// The small toggle that makes output follow drive. It sits between the two knobs, joined to both
// by thin lines that the style sheet draws (lit while the link is on).
import type { ToggleHandle } from "./bridge";
import { RoundToggle } from "./RoundToggle";

const TITLE =
  "Output follows drive: turning drive up turns output down by as much (and the other way), so the level stays about the same";

export function LinkButton({ handle }: { handle: ToggleHandle }) {
  return (
    <RoundToggle id="link" title={TITLE} handle={handle}>
      <path d="M6.5 9.5l3-3" />
      <path d="M7.2 4.6l1.4-1.4a2.6 2.6 0 0 1 3.7 3.7l-1.4 1.4" />
      <path d="M8.8 11.4l-1.4 1.4a2.6 2.6 0 0 1-3.7-3.7l1.4-1.4" />
    </RoundToggle>
  );
}
