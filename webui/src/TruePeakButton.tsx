// The small toggle beside the guard that holds the output at the ceiling in true peak (dBTP),
// with a short look-ahead whose latency the title states. The icon: the wave between two samples
// reaching the ceiling that the samples stay under.
import type { ToggleHandle } from "./bridge";
import { RoundToggle } from "./RoundToggle";
import { LATENCY } from "./tables";

const TRUE_PEAK_TITLE =
  "True peak: the output held at the ceiling in dBTP, between the samples too " +
  `(adds ${LATENCY.truePeakOn - LATENCY.truePeakOff} samples of latency, ${LATENCY.truePeakOn} in all)`;

export function TruePeakButton({ handle }: { handle: ToggleHandle }) {
  return (
    <RoundToggle id="true-peak" title={TRUE_PEAK_TITLE} handle={handle}>
      <path d="M2.5 3.5h11" />
      <path d="M2 13c2.5-6 4-9.5 6-9.5s3.5 3.5 6 9.5" />
      <path d="M4.6 9h.01M11.4 9h.01" />
    </RoundToggle>
  );
}
