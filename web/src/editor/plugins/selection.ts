// Remembers the last selection of more than two characters.
import { Range, type Editor } from "slate";
import { getFragmentText, toForwardRange } from "@/documents/nodes";
import { useSelectionStore } from "@/stores/selection";

export function withSelectionTracking<T extends Editor>(editor: T): T {
  const { setSelection } = editor;
  editor.setSelection = (props) => {
    setSelection(props);
    const { selection } = editor;
    const store = useSelectionStore.getState();
    if (selection && !Range.isCollapsed(selection) && getFragmentText(editor, selection).length > 2) {
      const forward = toForwardRange(selection);
      store.setSelection(forward.anchor, forward.focus, editor.file_path);
    } else {
      store.clearSelection();
    }
  };
  return editor;
}
