// The whole control surface: header, scope with readout and curve chips, knobs, oversampling
// button, meters and footer. Every value goes through a handle from the bridge.
import { useEffect, useState } from "react";
import { useScaled, useToggle, type ParamHandle, type StoredToggle } from "./bridge";
import { AbSwitch } from "./AbSwitch";
import { fmtCeiling, fmtDbfs } from "./format";
import { GrHistory } from "./GrHistory";
import { GrReadout } from "./GrReadout";
import { GuardButton } from "./GuardButton";
import { parameterHandles } from "./handles";
import { Knob, type KnobAside } from "./Knob";
import { TruePeakButton } from "./TruePeakButton";
import { LinkButton } from "./LinkButton";
import { LoudnessReadout } from "./LoudnessReadout";
import { Meters } from "./Meters";
import { linkedDrive } from "./outputLink";
import { PresetBar } from "./PresetBar";
import { Scope } from "./Scope";
import { reachDb, thresholdKind } from "./thresholdLevel";
import { StereoSwitch } from "./StereoSwitch";
import { outputLink } from "./settings";
import { CURVE_CHIPS, OS_FACTORS, PARAMS, VERSION, headerMeta, nextFactor, type KnobKey } from "./tables";
import { usePresets, type PresetHandles } from "./usePresets";

interface Handles extends PresetHandles {
  /** Output follows drive: kept in the plug-in's state, not a parameter. */
  link: StoredToggle;
  /** The drive knob's handle: drive, and output with it while the link is on. */
  driveKnob: ParamHandle;
}

function createHandles(): Handles {
  const handles = parameterHandles();
  const link = outputLink();
  const drive = handles.value(PARAMS.drive.id);
  return {
    ...handles,
    link,
    driveKnob: linkedDrive(drive, handles.value(PARAMS.output.id), PARAMS.output, link.get),
  };
}

function PowerIcon() {
  return (
    <svg viewBox="0 0 24 24">
      <path d="M12 3v8" />
      <path d="M6.2 6.2a8 8 0 1 0 11.6 0" />
    </svg>
  );
}

export function App() {
  const [handles] = useState(createHandles);
  const presets = usePresets(handles);

  const bypass = handles.toggle("bypass");
  const deltaHandle = handles.toggle("delta");
  const curve = handles.value("curve");
  const oversampling = handles.value("oversampling");
  const bypassed = useToggle(bypass);
  const delta = useToggle(deltaHandle);
  const curveIndex = Math.round(useScaled(curve));
  const osIndex = Math.round(useScaled(oversampling));
  const driveDb = useScaled(handles.value(PARAMS.drive.id));
  const thresholdSteps = useScaled(handles.value(PARAMS.threshold.id));
  const outputDb = useScaled(handles.value(PARAMS.output.id));

  const factor: number = OS_FACTORS[osIndex] ?? 1;
  const curveKey = CURVE_CHIPS[curveIndex]?.key ?? "fl";

  useEffect(() => {
    const suppress = (e: Event) => e.preventDefault();
    window.addEventListener("contextmenu", suppress);
    return () => window.removeEventListener("contextmenu", suppress);
  }, []);

  const cycleOversampling = () => {
    oversampling.setScaled(OS_FACTORS.indexOf(nextFactor(factor)));
  };

  const knob = (key: KnobKey, aside?: KnobAside) => (
    <Knob
      name={key}
      spec={PARAMS[key]}
      param={key === "drive" ? handles.driveKnob : handles.value(PARAMS[key].id)}
      aside={aside}
    />
  );

  // The threshold's level in dBFS beside its value, with what that level is for the curve.
  const kind = thresholdKind(curveKey);
  const reach = fmtDbfs(reachDb(curveKey, thresholdSteps, outputDb));
  const thresholdAside: KnobAside = {
    id: "ceiling-db",
    title:
      (kind === "ceiling"
        ? "Ceiling: the curve lets nothing above this level through"
        : "Knee: the curve starts to bend at this level and rises on towards full scale") +
      `; with the output gain the output reaches at most ${reach}. Double-click to type a level in dBFS.`,
    caption: kind,
    text: fmtCeiling(thresholdSteps),
  };

  return (
    <div id="plugin" className={bypassed ? "bypassed" : undefined}>
      <header>
        <div className="wordmark">MARVOKIN</div>
        <PresetBar presets={presets} />
        <div className="header-right">
          <span className="header-meta">{headerMeta(VERSION)}</span>
          <div className="header-mix">{knob("mix")}</div>
          <button id="power" title="Bypass" onClick={() => bypass.set(!bypassed)}>
            <PowerIcon />
          </button>
        </div>
      </header>
      <main>
        <div className="scope-unit">
          <div id="scope-wrap">
            <button
              id="delta-btn"
              className={delta ? "on" : undefined}
              title="Nur das Abgeschnittene hören"
              onClick={() => deltaHandle.set(!delta)}
            >
              {"\u0394 DELTA"}
            </button>
            <GrReadout bypassed={bypassed} />
            <Scope
              curve={curveKey}
              thresholdSteps={thresholdSteps}
              driveDb={driveDb}
              outputDb={outputDb}
              delta={delta}
            />
            <GrHistory />
            <StereoSwitch mode={handles.value("stereo_mode")} side={handles.value(PARAMS.side.id)} />
          </div>
          <div className="chip-rows">
            <div className="chip-row" id="curve-row">
              <span className="chip-caption">Curve</span>
              {CURVE_CHIPS.map((chip, i) => (
                <button
                  key={chip.key}
                  className={i === curveIndex ? "chip on" : "chip"}
                  onClick={() => curve.setScaled(i)}
                >
                  {chip.label}
                </button>
              ))}
            </div>
          </div>
        </div>
        <div className="knob-col">
          {knob("threshold", thresholdAside)}
          {knob("drive")}
        </div>
        <div className="stack">
          {knob("output")}
          <LinkButton handle={handles.link} />
          {knob("monolow")}
          <button
            id="os-toggle"
            className={factor === 8 ? "on on8" : factor === 4 ? "on" : undefined}
            title="Oversampling gegen Aliasing: Off / 4x / 8x"
            onClick={cycleOversampling}
          >
            {factor === 1 ? "Oversampling OFF" : `Oversampling ${factor}x`}
          </button>
          <GuardButton handle={handles.toggle("guard")} active={factor > 1} />
          <TruePeakButton handle={handles.toggle("true_peak")} />
        </div>
        <Meters />
      </main>
      <footer>
        <span>Olderwick</span>
        <AbSwitch presets={presets} />
        <LoudnessReadout />
      </footer>
    </div>
  );
}
