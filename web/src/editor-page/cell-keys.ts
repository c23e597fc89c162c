// Backspace at the start of a table cell and Delete at its end. The web view
// sends no input event for them (its own editing never joins cells), so the
// key itself goes to the editor's deletion, which steps over the cell's edge.
// The editor takes the page's caret over a moment after it moves (a click just
// before the key), so the step starts from where the page's caret is now.
import type { KeyboardEvent } from "react";
import { Editor, Range, Transforms } from "slate";
import { ReactEditor } from "slate-react";
import type { DocumentEditor } from "@/documents/types";
import { cellEdgeStep } from "@/editor/plugins/structure";

export function handleCellEdgeKey(editor: DocumentEditor, event: KeyboardEvent<HTMLDivElement>): void {
  const { key, ctrlKey, metaKey, altKey } = event.nativeEvent;
  if (event.defaultPrevented || ctrlKey || metaKey || altKey) return;
  const reverse = key === "Backspace";
  if (!reverse && key !== "Delete") return;
  takePageCaret(editor);
  if (cellEdgeStep(editor, reverse) === null) return;
  event.preventDefault();
  if (reverse) Editor.deleteBackward(editor);
  else Editor.deleteForward(editor);
}

function takePageCaret(editor: DocumentEditor): void {
  const selection = window.getSelection();
  if (!selection?.anchorNode || selection.rangeCount === 0) return;
  if (!ReactEditor.hasDOMNode(editor, selection.anchorNode, { editable: true })) return;
  const range = ReactEditor.toSlateRange(editor, selection, { exactMatch: false, suppressThrow: true });
  if (range && !(editor.selection && Range.equals(range, editor.selection))) Transforms.select(editor, range);
}
