// The stream handler that replaces the whole document with the answer, and
// the emptying and restoring of the document it does that by.
import { Editor, Element, Node, Transforms, type Descendant } from "slate";
import type { Subscription } from "rxjs";
import type { DocumentEditor } from "@/documents/types";
import { replaceNodeAt } from "@/editor/operations";
import { logDebug } from "@/lib/log";
import type { EventBatchHandler, StreamEventPayload } from "./channels";
import { coalesce, insertUnformattedText, isEnd, retypeFinishedLine, splitKeepingNewlines } from "./stream-writing";

/** What a whole-document replacement keeps to undo itself. */
export interface TreeReplacementState {
  /** The document as it was at "start", until the stream has ended well. */
  snapshot: Descendant[] | null;
}

/** Puts back the document as it was before the replacement. */
export function restoreDocument(editor: DocumentEditor, snapshot: Descendant[]): void {
  Transforms.deselect(editor);
  Editor.withoutNormalizing(editor, () => {
    for (let i = editor.children.length - 1; i >= 0; i--) Transforms.removeNodes(editor, { at: [i] });
    Transforms.insertNodes(editor, snapshot, { at: [0], select: false });
  });
}

/** Empties the document; its first block stays, emptied, with its type. */
export function resetEditor(editor: DocumentEditor): void {
  void logDebug(`[resetEditor] editor: ${JSON.stringify(editor.children)}`);
  Transforms.deselect(editor);
  Editor.withoutNormalizing(editor, () => {
    for (let i = editor.children.length - 1; i >= 1; i--) Transforms.removeNodes(editor, { at: [i] });
    const first = editor.children[0];
    if (!first) {
      Transforms.insertNodes(editor, { type: "p", children: [{ text: "" }] }, { at: [0], select: false });
    } else if (Element.isElement(first) && first.children.some((child) => Element.isElement(child))) {
      // A list or a table kept as the first block would put the answer
      // inside it: the emptied document is one empty paragraph then.
      replaceNodeAt(editor, [0], { type: "p", children: [{ text: "" }] });
    } else {
      Transforms.delete(editor, { at: Editor.range(editor, [0]) });
    }
  });
}

function isEmptyDocument(editor: DocumentEditor): boolean {
  return Node.string(editor) === "";
}

export function replaceTreeEvenctsHandler(
  editor: DocumentEditor,
  state: TreeReplacementState = { snapshot: null },
): EventBatchHandler {
  const apply = (payload: StreamEventPayload, subscription: Subscription) => {
    switch (payload.event_type) {
      case "start":
        state.snapshot ??= editor.children;
        resetEditor(editor);
        return;
      case "end":
        // An empty answer keeps the text it was to replace.
        if (state.snapshot && isEmptyDocument(editor)) restoreDocument(editor, state.snapshot);
        state.snapshot = null;
        subscription.unsubscribe();
        return;
      default:
        for (const piece of splitKeepingNewlines(payload.delta)) {
          const point = Editor.end(editor, []);
          if (piece === "\n") retypeFinishedLine(editor, point);
          else insertUnformattedText(editor, piece, point);
        }
    }
  };
  return (batch, subscription) => {
    try {
      for (const payload of coalesce(batch)) apply(payload, subscription);
    } catch (failure) {
      if (batch.some(isEnd)) subscription.unsubscribe();
      console.error("replaceTreeEvenctsHandler error", failure);
    }
  };
}
