import "./index.css";
import { renderApp } from "./app/render-app";
import { recheckOnWindowFocus, saveBeforeExit } from "./editor/registry";
import { warmEditorAfterStart } from "./editor-page/warm-faces";

if (import.meta.env.VITE_BUILD_KIND === "test") {
  void import("./test-build/hooks");
}

saveBeforeExit();
recheckOnWindowFocus();
renderApp();
warmEditorAfterStart();
