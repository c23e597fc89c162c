// Remembers the last selection of more than two characters.
import { Range, type Editor } from "slate";
import { isFragmentTextLongerThan, toForwardRange } from "@/documents/nodes";
import { useSelectionStore } from "@/stores/selection";

export function withSelectionTracking<T extends Editor>(editor: T): T {
  const { setSelection } = editor;
  editor.setSelection = (props) => {
    setSelection(props);
    const { selection } = editor;
    const store = useSelectionStore.getState();
    // Only the first three characters are read: a whole-document selection
    // costs no more than a short one.
    if (selection && !Range.isCollapsed(selection) && isFragmentTextLongerThan(editor, selection, 2)) {
      const forward = toForwardRange(selection);
      store.setSelection(forward.anchor, forward.focus, editor.file_path);
    } else if (store.anchor !== null || store.focus !== null || store.file_path !== null) {
      store.clearSelection();
    }
  };
  return editor;
}
