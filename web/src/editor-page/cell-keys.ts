// Backspace at the start of a table cell and Delete at its end. The web view
// sends no input event for them (its own editing never joins cells), so the
// key itself goes to the editor's deletion, which steps over the cell's edge.
import type { KeyboardEvent } from "react";
import { Editor } from "slate";
import type { DocumentEditor } from "@/documents/types";
import { cellEdgeStep } from "@/editor/plugins/structure";

export function handleCellEdgeKey(editor: DocumentEditor, event: KeyboardEvent<HTMLDivElement>): void {
  const { key, ctrlKey, metaKey, altKey } = event.nativeEvent;
  if (event.defaultPrevented || ctrlKey || metaKey || altKey) return;
  const reverse = key === "Backspace";
  if (!reverse && key !== "Delete") return;
  if (cellEdgeStep(editor, reverse) === null) return;
  event.preventDefault();
  if (reverse) Editor.deleteBackward(editor);
  else Editor.deleteForward(editor);
}
