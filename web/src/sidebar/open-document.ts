// Opening a document from a row. The tree hands its rows one callback that
// never changes, so a navigation does not draw every row again (a row that
// asked the router itself would be drawn anew on every change of location).
import { createContext, useContext } from "react";

export type OpenDocument = (file_path: string) => void;

export const OpenDocumentContext = createContext<OpenDocument | null>(null);

export function useOpenDocument(): OpenDocument {
  const open = useContext(OpenDocumentContext);
  if (!open) throw new Error("a file-tree row stands outside its tree");
  return open;
}
