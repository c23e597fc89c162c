// One AI action is one step of the undo history. While an action writes
// into a document, nothing of what it writes is recorded: its states on the
// way (the container being filled, a node marked as loading, a document half
// rewritten) are no steps, so undo and redo never show them and the autosave
// never writes them back. When the action is done, one step is recorded that
// leads from the document before the action to the document after it.
// Meanwhile every save of the document writes what an undo would give at that
// moment: the document before the action, or, when the writer changed it
// meanwhile, the document with the action's part taken back.
import { Editor, Transforms, createEditor, type Descendant, type Operation, type Range } from "slate";
import { HistoryEditor } from "slate-history";
import type { DocumentEditor } from "@/documents/types";
import { holdBackFromSaves } from "@/editor/plugins/autosave";
import { logError } from "@/lib/log";

/** The most undo steps an editor keeps, as the history itself does. */
const MOST_UNDO_STEPS = 100;

interface OpenStep {
  /** Takes back what the action wrote and ends its stream; runs when the writer undoes while it writes. */
  cancel: () => void;
  /** Whether the action itself is writing now (its handler, its command, its cleanup). */
  writing: boolean;
  /** Whether anything but the action changed the document while it was open. */
  foreign: boolean;
}

const open = new WeakMap<DocumentEditor, OpenStep>();

/** Whether an AI action is writing into this editor's document, undone as one step. */
export function hasOpenActionStep(editor: DocumentEditor): boolean {
  return open.has(editor);
}

/**
 * The operations that lead from one document to another: the top-level
 * blocks that differ are put in, then the old ones taken out (in that order,
 * so a cursor inside a block taken out always finds a place to go), and the
 * selection is set to where it was after the action.
 */
export function stepOperations(before: Descendant[], after: Descendant[], selectionAfter: Range | null): Operation[] {
  let start = 0;
  while (start < before.length && start < after.length && before[start] === after[start]) start++;
  let end = 0;
  while (
    end < before.length - start &&
    end < after.length - start &&
    before[before.length - 1 - end] === after[after.length - 1 - end]
  ) {
    end++;
  }
  const removed = before.slice(start, before.length - end);
  const inserted = after.slice(start, after.length - end);
  if (removed.length === 0 && inserted.length === 0) return [];
  const operations: Operation[] = inserted.map((node, i) => ({ type: "insert_node", path: [start + i], node }));
  for (const node of removed) operations.push({ type: "remove_node", path: [start + inserted.length], node });
  if (selectionAfter) {
    operations.push({ type: "set_selection", properties: selectionAfter, newProperties: selectionAfter });
  }
  return operations;
}

/**
 * Applies operations without recording them: what an action writes goes
 * through here while its step is open.
 */
function applyUnsaved(editor: DocumentEditor, operations: Operation[]): void {
  // Normalised once at the end: the blocks put back carry the uuids of the
  // ones they replace, which are gone by then.
  HistoryEditor.withoutSaving(editor, () => {
    Editor.withoutNormalizing(editor, () => {
      for (const operation of operations) editor.apply(operation);
    });
  });
}

export interface ActionStep {
  /** Runs the action's own writing (the command's preparation, a batch of its stream, its cleanup). */
  write<T>(run: () => T): T;
  /** Records the action's one step, from the document before it to the document as it is now. */
  close(): void;
}

const NESTED: ActionStep = { write: (run) => run(), close: () => undefined };

/** Takes back what an action has written so far from `target`: its editor, or a copy of its document. */
export type TakeBack = (target: DocumentEditor) => void;

/** A bare editor over the same document, which its changes leave untouched. */
function copyOf(editor: DocumentEditor): DocumentEditor {
  const copy = createEditor() as DocumentEditor;
  copy.isInline = editor.isInline;
  copy.isVoid = editor.isVoid;
  copy.children = editor.children;
  return copy;
}

/**
 * Opens the step of an action that is about to write into the editor's
 * document. Until `close`, nothing applied to the document is recorded;
 * undo ends the action instead (`cancel`, which takes back what it wrote,
 * `takeBack` on the editor itself), and redo does nothing; a save writes the
 * document as that undo would leave it. An action opened while another one
 * is open on the same document writes into that one's step.
 */
export function openActionStep(
  editor: DocumentEditor,
  cancel: () => void = () => undefined,
  takeBack: TakeBack = () => undefined,
): ActionStep {
  if (open.has(editor)) return NESTED;
  const before = editor.children;
  const selectionBefore = editor.selection;
  const { apply, undo, redo } = editor;
  const state: OpenStep = { cancel, writing: false, foreign: false };
  let closed = false;

  editor.apply = (operation) => {
    if (!state.writing && operation.type !== "set_selection") state.foreign = true;
    HistoryEditor.withoutSaving(editor, () => apply(operation));
  };
  let cancelling = false;
  editor.undo = () => {
    cancelling = true;
    try {
      step.write(() => state.cancel());
    } finally {
      cancelling = false;
    }
    // Nobody else changed the document: it is given back exactly as it was.
    if (!state.foreign) {
      step.write(() => {
        applyUnsaved(editor, stepOperations(editor.children, before, null));
        if (selectionBefore) Transforms.select(editor, selectionBefore);
      });
    }
    step.close();
  };
  editor.redo = () => undefined;
  open.set(editor, state);
  const releaseSaves = holdBackFromSaves(editor, () => {
    // Nobody else changed the document: an undo gives back the one before.
    if (!state.foreign) return before;
    try {
      const copy = copyOf(editor);
      takeBack(copy);
      return copy.children;
    } catch (failure) {
      void logError(`[openActionStep] taking back the action for a save failed: ${String(failure)}`);
      return before;
    }
  });

  const step: ActionStep = {
    write(run) {
      const was = state.writing;
      state.writing = true;
      try {
        return run();
      } finally {
        state.writing = was;
      }
    },
    close() {
      // Undo closes the step itself, once the action has taken back what it wrote.
      if (closed || cancelling) return;
      closed = true;
      open.delete(editor);
      editor.apply = apply;
      editor.undo = undo;
      editor.redo = redo;
      releaseSaves();
      const operations = stepOperations(before, editor.children, editor.selection);
      if (!operations.some((operation) => operation.type !== "set_selection")) return;
      const { history } = editor;
      editor.writeHistory("undos", { operations, selectionBefore });
      while (history.undos.length > MOST_UNDO_STEPS) history.undos.shift();
      history.redos = [];
    },
  };
  return step;
}
