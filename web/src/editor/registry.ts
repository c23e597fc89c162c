// One editor per document path for the life of the interface. The first call
// for a path creates the editor and loads the file; calls made meanwhile
// share that load, and a failed load rejects all of them.
import { toast } from "sonner";
import { create } from "zustand";
import type { DocumentEditor } from "@/documents/types";
import { i18n } from "@/i18n";
import { nextTask } from "@/lib/next-task";
import { markOpen } from "@/lib/open-marks";
import { readMark } from "@/workspace/disk-state";
import { readDocument, SHORT_DOCUMENT_CHARS } from "@/workspace/document-files";
import { followEntryChanges } from "@/workspace/entry-changes";
import { getBaseName } from "@/workspace/paths";
import { createEditorForFile } from "./factory";
import {
  cancelPendingSave,
  flushPendingSave,
  lastSaveFailure,
  mayLeaveUnsaved,
  recheckDocument,
  rememberReadVersion,
} from "./plugins/autosave";
import { editorIdOf } from "./plugins/editor-id";
import { setUuidsOnRead, setUuidsOnReadInSlices } from "./plugins/uuid";

export interface EditorsState {
  editors: Map<string, DocumentEditor>;
  getOrCreateEditor: (file_path: string) => Promise<DocumentEditor>;
}

const loading = new Map<string, Promise<DocumentEditor>>();

export const useEditorsStore = create<EditorsState>()((set, get) => ({
  editors: new Map(),
  getOrCreateEditor: (file_path) => {
    const existing = get().editors.get(file_path);
    if (existing) return Promise.resolve(existing);
    const pending = loading.get(file_path);
    if (pending) return pending;
    const editor = createEditorForFile(file_path);
    const load = (async () => {
      try {
        // Set as read, with a uuid on every node: no normalisation, no change
        // notification, no save. Reviews, rewrites and drops name nodes by uuid
        // before anything has been edited.
        // The state is taken before the bytes are read: should the file change
        // in between, the next comparison reads it again rather than trust it.
        const mark = await readMark(file_path);
        markOpen("state");
        const { text, nodes } = await readDocument(file_path);
        markOpen("parsed");
        // In tasks of their own too: frames go on while a long document is read.
        if (text.length > SHORT_DOCUMENT_CHARS) await nextTask();
        const read = text.length > SHORT_DOCUMENT_CHARS ? await setUuidsOnReadInSlices(nodes) : setUuidsOnRead(nodes);
        editor.children = read as DocumentEditor["children"];
        markOpen("uuids");
        rememberReadVersion(editor, { mark, text });
      } catch (error) {
        editor.unsubscribeSubscriptions();
        throw error;
      } finally {
        loading.delete(file_path);
      }
      set((state) => ({ editors: new Map(state.editors).set(file_path, editor) }));
      return editor;
    })();
    loading.set(file_path, load);
    return load;
  },
}));

export function getOrCreateEditor(file_path: string): Promise<DocumentEditor> {
  return useEditorsStore.getState().getOrCreateEditor(file_path);
}

/** The part of `path` below `base`, or null when `path` is neither `base` nor inside it. */
function below(path: string, base: string): string | null {
  if (path === base) return "";
  if (path.startsWith(base) && (path[base.length] === "/" || path[base.length] === "\\")) {
    return path.slice(base.length);
  }
  return null;
}

/**
 * After a rename or move: the editors of the entry (and, for a folder, of
 * every document below it) are filed under their new paths, and a pending
 * save goes to the new path, so nothing is written under the old one again.
 */
export function rekeyEditors(oldPath: string, newPath: string): void {
  const editors = new Map(useEditorsStore.getState().editors);
  let changed = false;
  for (const [path, editor] of useEditorsStore.getState().editors) {
    const rest = below(path, oldPath);
    if (rest === null) continue;
    const target = newPath + rest;
    editors.delete(path);
    editor.file_path = target;
    editor.id = editorIdOf(target);
    editors.set(target, editor);
    changed = true;
  }
  if (changed) useEditorsStore.setState({ editors });
}

/**
 * After a delete: the editors of the entry (and of everything below it) are
 * dropped, their pending saves cancelled and their timers stopped, so no save
 * recreates the file.
 */
export function discardEditors(path: string): void {
  const editors = new Map(useEditorsStore.getState().editors);
  let changed = false;
  for (const [key, editor] of useEditorsStore.getState().editors) {
    if (below(key, path) === null) continue;
    cancelPendingSave(editor);
    editor.unsubscribeSubscriptions();
    editor.file_path = "";
    editors.delete(key);
    changed = true;
  }
  if (changed) useEditorsStore.setState({ editors });
}

// The open editors follow their documents through the file service's renames,
// moves and deletes.
followEntryChanges({ moved: rekeyEditors, deleted: discardEditors });

/** Writes every editor's pending save now; resolves when all writes have settled. */
export async function flushAllPendingSaves(): Promise<void> {
  const editors = [...useEditorsStore.getState().editors.values()];
  await Promise.all(editors.map((editor) => flushPendingSave(editor)));
}

/**
 * Before the window closes, the program exits or restarts: every pending save
 * (and every save that failed last) is written. Answers false, after saying
 * which documents could not be saved and why, when a document's last save
 * failed and the close was not held for it yet: the window stays open once.
 */
export async function saveEverythingBeforeExit(): Promise<boolean> {
  await flushAllPendingSaves();
  let leave = true;
  for (const editor of useEditorsStore.getState().editors.values()) {
    const reason = lastSaveFailure(editor);
    if (reason === null || mayLeaveUnsaved(editor)) continue;
    leave = false;
    toast.error(
      i18n.t("services.files_service.errors.not_saved_on_close", {
        file: getBaseName(editor.file_path),
        reason: i18n.t(reason),
      }),
    );
  }
  return leave;
}

/** When the window comes back to the front, every open document is looked at again. */
export async function recheckAllDocuments(): Promise<void> {
  const editors = [...useEditorsStore.getState().editors.values()];
  await Promise.all(editors.map((editor) => recheckDocument(editor)));
}

declare global {
  interface Window {
    /**
     * Called by the native host before the window closes, the program exits
     * or restarts; false keeps the window open.
     */
    __ZORVI_SAVE_BEFORE_EXIT__?: () => Promise<boolean>;
  }
}

/** Lets the host ask for the pending saves before it closes the window or ends. */
export function saveBeforeExit(): void {
  window.__ZORVI_SAVE_BEFORE_EXIT__ = saveEverythingBeforeExit;
}

let watching = false;

/** Failed saves are tried again, and files changed elsewhere read again, when the window is back in front. */
export function recheckOnWindowFocus(): void {
  if (watching) return;
  watching = true;
  window.addEventListener("focus", () => void recheckAllDocuments());
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") void recheckAllDocuments();
  });
}
