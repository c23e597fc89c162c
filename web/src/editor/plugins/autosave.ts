// Saves the document 1,000 ms after the last change that is more than a
// selection change. Each editor has its own saver, which also keeps what the
// file held when it was last read or written:
// - before a save the file is compared with that version: changed by another
//   program while the editor holds no change of its own, it is read into the
//   editor and nothing is written; changed while the editor holds changes
//   too, the other version is first kept beside it under a new name (as it
//   is on disk, byte for byte, when it is no text at all); gone (removed or
//   moved by another program), the file is written again and the writer told;
// - a failed save keeps every change and shows one toast, with what the
//   failure means for the writer, that stays until a save works again; the
//   whole document is tried again on the next change and when the window
//   comes back to the front; the first save that works again says so;
// - while something writes into the document that is not to be saved half
//   done (an AI action's stream), a save writes what that writer gives in its
//   place, and the document counts as unsaved until its own save has run.
import { Editor, Transforms, type Descendant } from "slate";
import { HistoryEditor } from "slate-history";
import { toast } from "sonner";
import { i18n } from "@/i18n";
import { errorText } from "@/lib/errors";
import { logError } from "@/lib/log";
import {
  checkDisk,
  keepOtherVersion,
  moveOtherVersionAside,
  readMark,
  type KnownVersion,
} from "@/workspace/disk-state";
import { parseDocumentText, saveDocumentText } from "@/workspace/document-files";
import { writeFailureKey, type WriteFailureKey } from "@/workspace/errors";
import { getBaseName } from "@/workspace/paths";
import { useWorkspaceStore } from "@/workspace/store";
import { setUuidsOnRead } from "./uuid";

export const AUTOSAVE_DEBOUNCE_MS = 1000;

let savers_made = 0;

class DocumentSaver {
  // The one failure toast of this document: it stays while saves fail.
  private readonly failureToast = `save-failed-${++savers_made}`;
  private timer: ReturnType<typeof setTimeout> | null = null;
  // Saves and checks of this document run one after another.
  private queue: Promise<void> = Promise.resolve();
  // Counts the editor's changes; `savedCount` is the count the file holds.
  private changeCount = 0;
  private savedCount = 0;
  // The change batch that a reload makes is not a change of the writer's.
  private skipNextChange = false;
  known: KnownVersion | null = null;
  /** The reason (its translation key) the last save failed; null once a save has worked. */
  failure: WriteFailureKey | null = null;
  /** The close, exit or restart was held once for this run of failures. */
  heldExit = false;
  /** While set, what a save writes in place of the document. */
  savedInstead: (() => Descendant[]) | null = null;

  constructor(private readonly editor: Editor) {}

  /** Called on every change notification that is more than a selection change. */
  changed(): void {
    if (this.skipNextChange) {
      this.skipNextChange = false;
      return;
    }
    this.changeCount++;
    if (!this.editor.file_path) return;
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.flush(), AUTOSAVE_DEBOUNCE_MS);
  }

  /** The editor holds changes that the file does not. */
  get holdsChanges(): boolean {
    return this.changeCount !== this.savedCount;
  }

  get isPending(): boolean {
    return this.timer !== null;
  }

  /** The file now holds exactly the editor's document. */
  markSaved(known: KnownVersion | null): void {
    this.known = known;
    this.savedCount = this.changeCount;
  }

  private enqueue(task: () => Promise<void>): Promise<void> {
    const run = this.queue.then(task, task);
    this.queue = run.catch(() => undefined);
    return run;
  }

  /**
   * Saves now when a save is due (or the last one failed); resolves when it
   * has been written or has failed, and also when an earlier save is still
   * being written.
   */
  flush(): Promise<void> {
    const due = this.timer !== null || this.failure !== null;
    this.cancel();
    if (!due) return this.queue;
    return this.enqueue(() => this.save());
  }

  cancel(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Saves the whole document after the quiet time when the file holds less. */
  scheduleWhenUnsaved(): void {
    if (!this.holdsChanges || !this.editor.file_path || this.timer !== null) return;
    this.timer = setTimeout(() => void this.flush(), AUTOSAVE_DEBOUNCE_MS);
  }

  private async save(): Promise<void> {
    const path = this.editor.file_path;
    if (!path || !this.holdsChanges) return;
    const count = this.changeCount;
    const nodes = this.savedInstead?.() ?? this.editor.children;
    // The file holds less than the document: it stays to be saved.
    const whole = nodes === this.editor.children;
    const file = getBaseName(path);
    try {
      const check = await checkDisk(path, this.known);
      let kept: string | null = null;
      if (check.kind === "changed") {
        // The writer's version wins on the path; the other one stays beside it.
        kept = await keepOtherVersion(path, check.text);
      } else if (check.kind === "unreadable") {
        // Bytes no text holds: the file itself moves aside, every byte kept.
        kept = await moveOtherVersionAside(path);
      }
      // The tree lists the kept copy, and again once the document (which a
      // move aside took away for a moment) is back.
      if (kept !== null) useWorkspaceStore.getState().increaseVersion();
      const { text, written } = saveDocumentText(path, nodes);
      try {
        await written;
      } finally {
        if (kept !== null) useWorkspaceStore.getState().increaseVersion();
      }
      const savedText = await text;
      this.known = { mark: await readMark(path), text: savedText };
      if (whole) this.savedCount = count;
      if (kept !== null) toast.info(i18n.t("services.files_service.kept_changed_elsewhere", { file, kept }));
      if (check.kind === "gone") {
        toast.info(i18n.t("services.files_service.recreated", { file }));
        useWorkspaceStore.getState().increaseVersion();
      }
      if (this.failure !== null) {
        toast.dismiss(this.failureToast);
        toast.success(i18n.t("services.files_service.saved_again", { file }));
      }
      this.failure = null;
      this.heldExit = false;
    } catch (error) {
      // The system's own words (with the temporary file's path) go to the log;
      // the writer reads what the failure means for them, until a save works.
      void logError(`[withAutosave] save failed: ${path}: ${errorText(error)}`);
      const reason = writeFailureKey(error);
      toast.error(i18n.t("services.files_service.errors.save_failed", { file, reason: i18n.t(reason) }), {
        id: this.failureToast,
        duration: Infinity,
      });
      this.failure = reason;
    }
  }

  /**
   * Reads the file into the editor when another program changed it and the
   * editor holds no change of its own; answers whether it did.
   */
  refreshFromDisk(): Promise<boolean> {
    return new Promise((resolve) => {
      void this.enqueue(async () => {
        resolve(await this.reloadIfChanged());
      });
    });
  }

  private async reloadIfChanged(): Promise<boolean> {
    const path = this.editor.file_path;
    if (!path || this.holdsChanges || this.timer !== null) return false;
    try {
      const check = await checkDisk(path, this.known);
      if (check.kind !== "changed") {
        if (check.kind === "unchanged") this.known = check.known;
        return false;
      }
      const nodes = setUuidsOnRead(await parseDocumentText(path, check.text)) as Descendant[];
      // A change typed meanwhile wins: its save keeps the other version.
      if (this.holdsChanges || this.timer !== null || this.editor.file_path !== path) return false;
      this.replaceDocument(nodes);
      this.known = check.known;
      return true;
    } catch (error) {
      void logError(`[withAutosave] reading the changed file failed: ${path}: ${errorText(error)}`);
      return false;
    }
  }

  private replaceDocument(nodes: Descendant[]): void {
    const editor = this.editor;
    const selection = editor.selection;
    this.skipNextChange = true;
    HistoryEditor.withoutSaving(editor as HistoryEditor, () => {
      Transforms.deselect(editor);
      Editor.withoutNormalizing(editor, () => {
        for (let i = editor.children.length - 1; i >= 0; i--) Transforms.removeNodes(editor, { at: [i] });
        Transforms.insertNodes(editor, nodes, { at: [0], select: false });
      });
      // The cursor stays where it was when that place still exists.
      if (selection) {
        try {
          const start = Editor.start(editor, []);
          const keep = (point: typeof start) => (Editor.hasPath(editor, point.path) ? point : start);
          const anchor = keep(selection.anchor);
          const focus = keep(selection.focus);
          Transforms.select(editor, {
            anchor: { path: anchor.path, offset: Math.min(anchor.offset, Editor.end(editor, anchor.path).offset) },
            focus: { path: focus.path, offset: Math.min(focus.offset, Editor.end(editor, focus.path).offset) },
          });
        } catch {
          Transforms.deselect(editor);
        }
      }
    });
    // Undo steps of the old text do not fit the new one.
    const history = (editor as Partial<HistoryEditor>).history;
    if (history) {
      history.undos.length = 0;
      history.redos.length = 0;
    }
    // The batch's notification comes before any timer; the mark never
    // outlives it, so no change of the writer's is ever skipped.
    setTimeout(() => (this.skipNextChange = false), 0);
  }
}

const savers = new WeakMap<Editor, DocumentSaver>();

export function withAutosave<T extends Editor>(editor: T): T {
  const saver = new DocumentSaver(editor);
  savers.set(editor, saver);
  const { onChange } = editor;
  editor.onChange = (options) => {
    onChange(options);
    if (editor.operations.some((op) => op.type !== "set_selection")) saver.changed();
  };
  return editor;
}

/** Records the version of the file that the editor's document was read from. */
export function rememberReadVersion(editor: Editor, known: KnownVersion | null): void {
  savers.get(editor)?.markSaved(known);
}

export function flushPendingSave(editor: Editor): Promise<void> {
  return savers.get(editor)?.flush() ?? Promise.resolve();
}

/**
 * Until the returned release is called, every save of the editor's document
 * (the autosave, and the one before a close, exit or restart) writes what
 * `saved` gives instead: the document without the parts of a writer that is
 * not done. Once released, a document that the file does not hold whole is
 * saved after the quiet time.
 */
export function holdBackFromSaves(editor: Editor, saved: () => Descendant[]): () => void {
  const saver = savers.get(editor);
  if (!saver) return () => undefined;
  saver.savedInstead = saved;
  return () => {
    if (saver.savedInstead !== saved) return;
    saver.savedInstead = null;
    saver.scheduleWhenUnsaved();
  };
}

export function cancelPendingSave(editor: Editor): void {
  savers.get(editor)?.cancel();
}

export function hasPendingSave(editor: Editor): boolean {
  return savers.get(editor)?.isPending ?? false;
}

/** The reason (translation key) the document's last save failed, or null when it was saved (or never failed). */
export function lastSaveFailure(editor: Editor): WriteFailureKey | null {
  return savers.get(editor)?.failure ?? null;
}

/**
 * When the window comes back to the front: a document whose last save
 * failed is tried again; one without pending changes is read again when
 * another program changed its file.
 */
export function recheckDocument(editor: Editor): Promise<void> {
  const saver = savers.get(editor);
  if (!saver) return Promise.resolve();
  if (saver.failure !== null) return saver.flush();
  return saver.refreshFromDisk().then(() => undefined);
}

/**
 * Whether a close, exit or restart may go on although this document's last
 * save failed: the first time it is held (answers false), the next time it
 * goes on.
 */
export function mayLeaveUnsaved(editor: Editor): boolean {
  const saver = savers.get(editor);
  if (!saver || saver.failure === null || saver.heldExit) return true;
  saver.heldExit = true;
  return false;
}
