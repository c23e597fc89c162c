// The document model: a document is the list of its top-level elements; an
// element holds either elements or leaves; a leaf is a run of text with marks.
import type { BaseEditor, BaseRange } from "slate";
import type { HistoryEditor } from "slate-history";
import type { ReactEditor } from "slate-react";

export type ElementType =
  "h1" | "h2" | "h3" | "h4" | "h5" | "p" | "ol" | "ul" | "li" | "table" | "tr" | "td" | "table-separator" | "container";

export type MarkType = "bold" | "italic";

/** The types that clearing the formatting of a selection unwraps. */
export const TABLE_ELEMENT_TYPES: readonly string[] = ["table", "tr", "td", "table-separator"];

export interface TextLeaf {
  text: string;
  uuid?: string;
  bold?: true;
  italic?: true;
  underline?: true;
  masked?: true;
  url?: string;
  is_loading?: boolean;
}

export interface DocumentElement {
  type: ElementType | string;
  children: DocumentNode[];
  uuid?: string;
  expires_in?: number;
  is_loading?: boolean;
}

export type DocumentNode = DocumentElement | TextLeaf;

export interface DocumentEditorMembers {
  /** SHA-256 of `file_path` (UTF-8), 64 lower-case hex digits. */
  id: string;
  /** The registry key and the target of the autosave. */
  file_path: string;
  /** Stops the editor's clean-up timer. */
  unsubscribeSubscriptions: () => void;
}

export type DocumentEditor = BaseEditor & ReactEditor & HistoryEditor & DocumentEditorMembers;

declare module "slate" {
  interface CustomTypes {
    Editor: DocumentEditor;
    Element: DocumentElement;
    Text: TextLeaf;
    Range: BaseRange;
  }
}
