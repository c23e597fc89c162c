// The last selection of more than two characters, with the path of the
// document it was made in. One for the whole interface, in memory only.
import type { Point } from "slate";
import { create } from "zustand";

export interface SelectionState {
  file_path: string | null;
  anchor: Point | null;
  focus: Point | null;
  setSelection: (anchor: Point, focus: Point, file_path: string) => void;
  clearSelection: () => void;
  hasSelection: (file_path: string) => boolean;
}

const copyPoint = (point: Point): Point => ({ path: [...point.path], offset: point.offset });

export const useSelectionStore = create<SelectionState>()((set, get) => ({
  file_path: null,
  anchor: null,
  focus: null,
  setSelection: (anchor, focus, file_path) => set({ anchor: copyPoint(anchor), focus: copyPoint(focus), file_path }),
  clearSelection: () => set({ anchor: null, focus: null, file_path: null }),
  hasSelection: (file_path) => {
    const state = get();
    return state.anchor !== null && state.focus !== null && state.file_path === file_path;
  },
}));
