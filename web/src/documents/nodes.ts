// Small node functions on documents and editors. None of them changes a
// document, and none fails: a missing selection, range or node gives false,
// "" or null.
import { Editor, Node, Path, Point, Range, Text } from "slate";
import type { DocumentEditor, DocumentElement, DocumentNode, TextLeaf } from "./types";

export type NodeEntry<T = DocumentNode> = [T, Path];

export function hasUuid(node: unknown): boolean {
  return (
    typeof node === "object" &&
    node !== null &&
    typeof (node as { uuid?: unknown }).uuid === "string" &&
    (node as { uuid: string }).uuid !== ""
  );
}

/** The first node (element or leaf) carrying the uuid, in document order. */
export function findNodeByUuid(editor: Editor, uuid: string): NodeEntry | null {
  // Depth-first, a parent before its children, children in order.
  const walk = (nodes: DocumentNode[], base: Path): NodeEntry | null => {
    for (let i = 0; i < nodes.length; i++) {
      const node = nodes[i];
      const path = base.concat(i);
      if (node.uuid === uuid) return [node, path];
      if ("children" in node && Array.isArray(node.children)) {
        const found = walk(node.children, path);
        if (found) return found;
      }
    }
    return null;
  };
  return walk(editor.children as DocumentNode[], []);
}

/** The text of the top-level blocks the range touches, each cut to the range, joined by "\n". */
export function getFragmentText(editor: Editor, range: Range | null | undefined): string {
  if (!range) return "";
  const [start, end] = Range.edges(range);
  if (editor.children.length === 0) return "";
  const first = start.path[0];
  const last = Math.min(end.path[0], editor.children.length - 1);
  const parts: string[] = [];
  for (let i = first; i <= last; i++) {
    const blockRange = Editor.range(editor, [i]);
    const cut = Range.intersection(blockRange, { anchor: start, focus: end });
    parts.push(cut ? Editor.string(editor, cut) : "");
  }
  return parts.join("\n");
}

/**
 * Whether `getFragmentText(editor, range)` would be longer than `limit`,
 * reading only as much of the range as it takes to know.
 */
export function isFragmentTextLongerThan(editor: Editor, range: Range | null | undefined, limit: number): boolean {
  if (!range || editor.children.length === 0) return false;
  const [start, end] = Range.edges(range);
  const first = start.path[0];
  const last = Math.min(end.path[0], editor.children.length - 1);
  if (first > last) return false;
  // One "\n" between each two blocks.
  let count = last - first;
  if (count > limit) return true;
  for (const [leaf, path] of Node.texts(editor, { from: start.path, to: end.path })) {
    if (path[0] > last) break;
    const from = Path.equals(path, start.path) ? start.offset : 0;
    const to = Path.equals(path, end.path) ? end.offset : leaf.text.length;
    count += Math.max(0, Math.min(to, leaf.text.length) - from);
    if (count > limit) return true;
  }
  return false;
}

/** True when the selection runs forwards from the document's very start to its very end. */
export function isWholeDocumentSelected(editor: Editor): boolean {
  const { selection } = editor;
  if (!selection || editor.children.length === 0) return false;
  if (Node.string(editor) === "") return false;
  return (
    Point.equals(selection.anchor, Editor.start(editor, [])) && Point.equals(selection.focus, Editor.end(editor, []))
  );
}

export function toForwardRange(range: Range): Range {
  if (!Range.isBackward(range)) return range;
  return { ...range, anchor: range.focus, focus: range.anchor };
}

/** The first leaf inside the selection, taken from the selection's start. */
export function getTextNodeAtCursor(editor: DocumentEditor): NodeEntry<TextLeaf> | null {
  const { selection } = editor;
  if (!selection) return null;
  const [entry] = Editor.nodes(editor, { at: selection, match: (n) => Text.isText(n) });
  return entry ? (entry as NodeEntry<TextLeaf>) : null;
}

function isEmptyEntry(value: unknown): boolean {
  if (value === null || value === undefined) return true;
  if (typeof value === "number" || typeof value === "boolean") return true;
  if (value === "") return true;
  if (typeof value === "object" && !Array.isArray(value) && Object.keys(value).length === 0) return true;
  return false;
}

/**
 * Flattens nested lists, drops empty entries and gives elements that lose all
 * their children one empty leaf. Leaves are kept as they are; uuids, types and
 * marks are not checked here.
 */
export function normalizeDocumentNodes(nodes: unknown[]): DocumentNode[] {
  const out: DocumentNode[] = [];
  const visit = (entry: unknown) => {
    if (Array.isArray(entry)) {
      for (const inner of entry) visit(inner);
      return;
    }
    if (isEmptyEntry(entry)) return;
    if (typeof entry === "object" && entry !== null && "children" in entry) {
      const element = entry as DocumentElement & { children: unknown };
      const rawChildren = Array.isArray(element.children) ? element.children : [element.children];
      const children = normalizeDocumentNodes(rawChildren);
      out.push({ ...element, children: children.length > 0 ? children : [{ text: "" }] });
      return;
    }
    out.push(entry as DocumentNode);
  };
  for (const entry of nodes) visit(entry);
  return out;
}
