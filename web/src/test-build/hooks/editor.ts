import { Editor, Transforms } from "slate";
import { ReactEditor } from "slate-react";
import i18n from "@/i18n";
import { ROUTES } from "@/lib/routes";
import { useEditorsStore } from "@/editor/registry";
import { flushPendingSave, hasPendingSave } from "@/editor/plugins/autosave";
import { registerTestHook } from "../register";

let navigations = 0;

/** Opens the editor route on a document, as the file tree does. */
function open(file_path: string): void {
  navigations += 1;
  window.history.pushState(
    { usr: { file_path }, key: `e2e${navigations}`, idx: window.history.length },
    "",
    ROUTES.EDITOR,
  );
  window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
}

function editorOf(file_path: string) {
  return useEditorsStore.getState().editors.get(file_path) ?? null;
}

registerTestHook("editor", {
  open,
  editorOf,
  i18n,
  Editor,
  Transforms,
  ReactEditor,
  flushPendingSave,
  hasPendingSave,
});
