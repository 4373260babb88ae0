// Start-up: the bridge decides the mode as its module loads, the panel is placed, then rendered.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./bridge";
import { App } from "./App";
import "./styles.css";
import { fitToViewport } from "./viewport";

fitToViewport();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
