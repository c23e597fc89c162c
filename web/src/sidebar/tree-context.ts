// What the tree hands its rows, in one value that changes only with the
// language: the translation function, opening a document, and the tree's one
// context menu. A row that asked the router or the translations itself would
// be drawn again on every change of location, and a context menu per row is
// most of what a row costs to draw.
import { createContext, useContext, type MouseEvent, type ReactNode } from "react";
import type { TFunction } from "i18next";

export interface TreeRows {
  t: TFunction;
  openDocument: (file_path: string) => void;
  /** A right click on a row: the tree's context menu shows `actions` (none: no menu). */
  showRowMenu: (event: MouseEvent, actions: ReactNode | null) => void;
}

export const TreeRowsContext = createContext<TreeRows | null>(null);

export function useTreeRows(): TreeRows {
  const rows = useContext(TreeRowsContext);
  if (!rows) throw new Error("a file-tree row stands outside its tree");
  return rows;
}
