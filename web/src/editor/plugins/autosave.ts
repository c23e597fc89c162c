// Saves the document 1,000 ms after the last change that is more than a
// selection change. Each editor has its own debounced save.
import type { Editor } from "slate";
import { saveDocument } from "@/documents/files";
import type { DocumentNode } from "@/documents/types";
import { logError } from "@/lib/log";

export const AUTOSAVE_DEBOUNCE_MS = 1000;

interface PendingSave {
  timer: ReturnType<typeof setTimeout>;
  path: string;
  document: DocumentNode[];
}

class DebouncedSave {
  private pending: PendingSave | null = null;
  // The write started last, until it has settled: a flush waits for it too.
  private writing: Promise<void> = Promise.resolve();

  schedule(path: string, document: DocumentNode[]): void {
    if (this.pending) clearTimeout(this.pending.timer);
    const timer = setTimeout(() => this.flush(), AUTOSAVE_DEBOUNCE_MS);
    this.pending = { timer, path, document };
  }

  /**
   * Runs the pending save now; resolves when it has been written (or failed),
   * and also when a save started earlier is still being written.
   */
  flush(): Promise<void> {
    const pending = this.pending;
    if (!pending) return this.writing;
    clearTimeout(pending.timer);
    this.pending = null;
    // A failed save goes to the log and is not retried: the next change saves
    // the whole document again.
    this.writing = saveDocument(pending.path, pending.document).catch((error: unknown) => {
      void logError(`[withAutosave] save failed: ${pending.path}: ${describe(error)}`);
    });
    return this.writing;
  }

  cancel(): void {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
  }

  /** Points a pending save at another path (after a rename or move). */
  retarget(path: string): void {
    if (this.pending) this.pending.path = path;
  }

  get isPending(): boolean {
    return this.pending !== null;
  }
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const saves = new WeakMap<Editor, DebouncedSave>();

export function withAutosave<T extends Editor>(editor: T): T {
  const save = new DebouncedSave();
  saves.set(editor, save);
  const { onChange } = editor;
  editor.onChange = (options) => {
    onChange(options);
    const changed = editor.operations.some((op) => op.type !== "set_selection");
    if (changed && editor.file_path) save.schedule(editor.file_path, editor.children as DocumentNode[]);
  };
  return editor;
}

export function flushPendingSave(editor: Editor): Promise<void> {
  return saves.get(editor)?.flush() ?? Promise.resolve();
}

export function cancelPendingSave(editor: Editor): void {
  saves.get(editor)?.cancel();
}

export function retargetPendingSave(editor: Editor, path: string): void {
  saves.get(editor)?.retarget(path);
}

export function hasPendingSave(editor: Editor): boolean {
  return saves.get(editor)?.isPending ?? false;
}
