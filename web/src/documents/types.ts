// The document model: a document is the list of its top-level elements; an
// element holds either elements or leaves; a leaf is a run of text with marks.
import type { BaseEditor, BaseRange } from "slate";
import type { HistoryEditor } from "slate-history";
import type { ReactEditor } from "slate-react";

export type HeadingType = "h1" | "h2" | "h3" | "h4" | "h5";

export type MarkType = "bold" | "italic";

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

/** What every element carries besides its type. */
interface ElementBase {
  children: DocumentNode[];
  uuid?: string;
  /** When a short-lived element goes, in milliseconds since the epoch. */
  expires_in?: number;
  is_loading?: boolean;
}

export interface HeadingElement extends ElementBase {
  type: HeadingType;
}

export interface ParagraphElement extends ElementBase {
  type: "p";
}

export interface ListElement extends ElementBase {
  type: "ol" | "ul";
}

export interface ListItemElement extends ElementBase {
  type: "li";
}

export interface TableElement extends ElementBase {
  type: "table";
}

export interface TableRowElement extends ElementBase {
  type: "tr";
}

export interface TableCellElement extends ElementBase {
  type: "td";
}

/** A rule between tables; its text is kept but not shown. */
export interface TableSeparatorElement extends ElementBase {
  type: "table-separator";
}

/** The block an AI answer is written into, before it becomes the blocks it holds. */
export interface ContainerElement extends ElementBase {
  type: "container";
}

export type DocumentElement =
  | HeadingElement
  | ParagraphElement
  | ListElement
  | ListItemElement
  | TableElement
  | TableRowElement
  | TableCellElement
  | TableSeparatorElement
  | ContainerElement;

export type ElementType = DocumentElement["type"];

export const HEADING_TYPES: readonly HeadingType[] = ["h1", "h2", "h3", "h4", "h5"];

/** The types that clearing the formatting of a selection unwraps. */
export const TABLE_ELEMENT_TYPES: readonly ElementType[] = ["table", "tr", "td", "table-separator"];

/**
 * Ends a switch over element types: it compiles only while every type has its
 * case. Files and services can still hand over an element of a type the model
 * does not know; the switch's fallback takes it, as `element` again.
 */
export function otherElement(element: never): DocumentElement {
  return element;
}

/** As `otherElement`, for a switch over the element types themselves. */
export function otherElementType(type: never): string {
  return type;
}

/** A leaf: a node without children. */
export function isLeaf(node: DocumentNode): node is TextLeaf {
  return !("children" in node);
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
