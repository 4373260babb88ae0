// The preset stepper in the header, with save and delete beside it. Saving asks for the name in
// place of the preset's name; replacing or deleting a preset asks for a confirmation inside the
// stepper's box, which keeps its width throughout.
import { useEffect, useRef, type KeyboardEvent } from "react";
import "./PresetBar.css";
import type { Presets } from "./usePresets";

/** Shown once the preset in force has been deleted: the settings stay, but belong to no preset. */
const NO_PRESET = "no preset";

export function PresetBar({ presets }: { presets: Presets }) {
  const { name, current, modified, mode, setMode, draft, setDraft, message } = presets;
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (mode === "naming") input.current?.focus();
  }, [mode]);

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") void presets.save(false);
    else if (e.key === "Escape") setMode("normal");
  };

  let display;
  if (mode === "naming") {
    display = (
      <input
        ref={input}
        id="preset-name-input"
        value={draft}
        maxLength={80}
        spellCheck={false}
        placeholder="name"
        onChange={(e) => setDraft(e.target.value)}
        onKeyDown={onKey}
      />
    );
  } else if (name === "") {
    display = message ?? NO_PRESET;
  } else {
    display = message ?? (current?.damaged ? `${name} (damaged)` : modified ? `${name} *` : name);
  }

  // A question takes the whole box, the stepper's place included, with its yes and no inside;
  // the tools beside the box are gone meanwhile, so a second click on one of them does nothing.
  if (mode === "overwrite" || mode === "delete") {
    const question = mode === "overwrite" ? `replace ${draft.trim()}?` : `delete ${name}?`;
    return (
      <div className="preset asking">
        <div className="name" id="preset-name" title={question}>
          {question}
        </div>
        <button
          id="preset-confirm"
          title="Yes"
          onClick={() => void (mode === "overwrite" ? presets.save(true) : presets.remove())}
        >
          {"\u2713"}
        </button>
        <button id="preset-cancel" title="No" onClick={() => setMode("normal")}>
          {"\u2715"}
        </button>
      </div>
    );
  }

  return (
    <div className="preset">
      <button id="prev" title="Previous preset" onClick={() => void presets.step(-1)}>
        {"\u2039"}
      </button>
      <div
        className={message !== null && mode === "normal" ? "name message" : "name"}
        id="preset-name"
        title={current?.problem || undefined}
      >
        {display}
      </div>
      <button id="next" title="Next preset" onClick={() => void presets.step(1)}>
        {"\u203A"}
      </button>
      <button
        id="preset-save"
        className="tool"
        title={mode === "naming" ? "Save under this name" : "Save preset"}
        onClick={() => (mode === "naming" ? void presets.save(false) : presets.startNaming())}
      >
        {"+"}
      </button>
      <button
        id="preset-delete"
        className="tool"
        title="Delete preset"
        disabled={!current || current.factory}
        onClick={() => setMode("delete")}
      >
        {"\u2212"}
      </button>
    </div>
  );
}
