// A typed letter goes into the document as every other typed character does:
// the editor inserts it and draws the change. The framework would leave a
// plain letter or space to the web view's own insertion and follow it up; that
// insertion lays the page out at once (in a table cell, the whole table, since
// a cell's width follows its text), and the frame that draws the change lays
// it out once more. Inserted here, a key costs one layout, in its frame.
import { Editor, Range } from "slate";
import { IS_NODE_MAP_DIRTY } from "slate-dom";
import { ReactEditor } from "slate-react";

/**
 * The editable's `beforeinput` handler: inserts one typed character itself
 * and returns true (the event is handled), or returns undefined and leaves
 * the event to the framework. It acts only where the framework's own
 * handling would come to the same insertion:
 * - a typed character (not a composition, a paste or a replacement);
 * - at a collapsed selection without pending marks;
 * - where the web view means to insert (its target range) is that selection,
 *   and the framework's map of drawn nodes is current, so the range can be
 *   trusted.
 */
export function insertTypedText(editor: Editor, event: InputEvent): true | undefined {
  if (event.inputType !== "insertText" || event.isComposing) return undefined;
  const { data } = event;
  if (data === null || data.length !== 1) return undefined;
  const { selection } = editor;
  if (!selection || !Range.isCollapsed(selection) || editor.marks) return undefined;
  if (ReactEditor.isReadOnly(editor) || IS_NODE_MAP_DIRTY.get(editor)) return undefined;
  const [target] = event.getTargetRanges();
  if (target) {
    const range = ReactEditor.toSlateRange(editor, target, { exactMatch: false, suppressThrow: true });
    if (!range || !Range.equals(range, selection)) return undefined;
  }
  event.preventDefault();
  Editor.insertText(editor, data);
  return true;
}
