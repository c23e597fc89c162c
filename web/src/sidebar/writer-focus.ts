// Where the keyboard focus was before the writer turned to the tree (a right
// click on a row, a rename), so that a tree operation hands it back there:
// a document's editable gets its own selection back, not a caret at its start.
import { Editor } from "slate";
import { ELEMENT_TO_NODE, IS_FOCUSED } from "slate-dom";
import { ReactEditor } from "slate-react";

let before: Element | null = null;

/** Called as a row is pressed for its menu, before the press moves the focus. */
export function rememberFocus(): void {
  const active = document.activeElement;
  // A second press while the menu is open keeps the first place.
  if (active && active.closest("[data-radix-popper-content-wrapper]")) return;
  before = active;
}

/** Gives the focus back to where it was; false when that place is gone (the focus is left alone). */
export function restoreFocus(): boolean {
  const element = before;
  if (!element || !element.isConnected || element === document.body) return false;
  const node = ELEMENT_TO_NODE.get(element as HTMLElement);
  if (node && Editor.isEditor(node)) {
    // The framework may still take the editable for focused (its blur is
    // not always seen when a menu takes the focus): it would then do nothing.
    if (document.activeElement !== element) IS_FOCUSED.delete(node);
    ReactEditor.focus(node as ReactEditor);
    return true;
  }
  if (element instanceof HTMLElement) {
    element.focus({ preventScroll: true });
    return true;
  }
  return false;
}
