// The preset stepper in the header, with save and delete beside it. Saving asks for the name in
// place of the preset's name; replacing or deleting a preset asks for a confirmation there too.
import { useEffect, useRef, type KeyboardEvent } from "react";
import "./PresetBar.css";
import type { Presets } from "./usePresets";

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
  } else if (mode === "overwrite") {
    display = `replace ${draft.trim()}?`;
  } else if (mode === "delete") {
    display = `delete ${name}?`;
  } else {
    display = message ?? (current?.damaged ? `${name} (damaged)` : modified ? `${name} *` : name);
  }

  const asking = mode === "overwrite" || mode === "delete";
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
      {asking ? (
        <>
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
        </>
      ) : (
        <>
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
        </>
      )}
    </div>
  );
}
