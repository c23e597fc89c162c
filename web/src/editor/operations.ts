// Editing operations: node edits by uuid or path (used by the AI stream
// handlers and tools, also on documents no page shows) and formatting of the
// selection. Every change goes through the editor's plug-in chain.
import { Editor, Element, Node, Path, Range, Text, Transforms, type NodeEntry } from "slate";
import { HistoryEditor } from "slate-history";
import { findNodeByUuid } from "@/documents/nodes";
import {
  TABLE_ELEMENT_TYPES,
  type DocumentEditor,
  type DocumentElement,
  type DocumentNode,
  type ElementType,
  type HeadingType,
  type ListElement,
  type MarkType,
} from "@/documents/types";
import { i18n } from "@/i18n";
import { getOrCreateEditor } from "./registry";

// ---------------------------------------------------------------------------
// Node edits

/** Replaces the whole text of the node carrying the uuid; its first leaf keeps its marks. */
export function replaceNodeText(editor: Editor, uuid: string, text: string): void {
  const found = findNodeByUuid(editor, uuid);
  if (!found) return;
  const [, path] = found;
  // Without normalising in between, so the emptied first leaf is still there
  // (with its marks and uuid) when the new text goes into it.
  const replace = () =>
    Editor.withoutNormalizing(editor, () => {
      const range: Range = { anchor: Editor.start(editor, path), focus: Editor.end(editor, path) };
      if (!Range.isCollapsed(range)) {
        Transforms.delete(editor, { at: range });
        if (editor.selection) Transforms.select(editor, Editor.start(editor, path));
      }
      if (text !== "") Transforms.insertText(editor, text, { at: Editor.start(editor, path) });
    });
  // One undo step of its own: never merged into the writer's last deletion.
  if (HistoryEditor.isHistoryEditor(editor)) HistoryEditor.withNewBatch(editor, replace);
  else replace();
}

/** The text key of an edit whose node is no longer in the document. */
export const NODE_GONE = "components.revisions.node_gone";

/** An edit named a node that is no longer in the document; its message is shown as it is. */
export class NodeGoneError extends Error {
  constructor() {
    super(i18n.t(NODE_GONE));
    this.name = "NodeGoneError";
  }
}

/** Replaces the node's text in the document's editor; fails when no node carries the uuid. */
export async function replaceNodeTextInFile(file_path: string, uuid: string, text: string): Promise<void> {
  const editor = await getOrCreateEditor(file_path);
  if (!findNodeByUuid(editor, uuid)) throw new NodeGoneError();
  replaceNodeText(editor, uuid, text);
}

/** Inserts a paragraph holding the text directly before the node carrying the uuid. */
export function insertParagraphAtNode(editor: Editor, uuid: string, text: string): void {
  const found = findNodeByUuid(editor, uuid);
  if (!found) return;
  let [node, path] = found;
  // A paragraph cannot stand among a block's leaves: for a leaf it goes
  // before the block that holds the leaf.
  while (Text.isText(node) && path.length > 1) {
    path = Path.parent(path);
    node = Node.get(editor, path) as DocumentNode;
  }
  const paragraph: DocumentElement = { type: "p", children: [{ text }] };
  Transforms.insertNodes(editor, paragraph, { at: path, select: false });
}

export async function insertParagraphInFile(file_path: string, uuid: string, text: string): Promise<void> {
  insertParagraphAtNode(await getOrCreateEditor(file_path), uuid, text);
}

/** Drops the uuid of the element at the path and of its first child. */
export function unsetUuid(editor: Editor, path: Path): void {
  Transforms.unsetNodes(editor, "uuid", { at: path });
  const first = path.concat(0);
  if (Node.has(editor, first)) Transforms.unsetNodes(editor, "uuid", { at: first });
}

export function replaceNodeAt(editor: Editor, path: Path, node: DocumentNode): void {
  Transforms.removeNodes(editor, { at: path });
  Transforms.insertNodes(editor, node as DocumentElement, { at: path, select: false });
}

// ---------------------------------------------------------------------------
// Selection helpers

/** For each leaf the selection touches, the deepest element that holds it. */
function lowestElements(editor: Editor): NodeEntry<DocumentElement>[] {
  if (!editor.selection) return [];
  return Array.from(
    Editor.nodes(editor, { at: editor.selection, match: (n) => Element.isElement(n), mode: "lowest" }),
  ) as NodeEntry<DocumentElement>[];
}

function setTypeAt(editor: Editor, entries: NodeEntry<DocumentElement>[], type: ElementType): void {
  for (const [node, path] of entries) {
    if (node.type !== type) Transforms.setNodes(editor, { type }, { at: path });
  }
}

export function unwrapLists(editor: Editor): void {
  if (!editor.selection) return;
  Transforms.unwrapNodes(editor, {
    match: (n) => Element.isElement(n) && (n.type === "ol" || n.type === "ul"),
    mode: "lowest",
    split: true,
  });
}

/**
 * Takes the selected table text out of its table. Unwrapping a cell alone
 * would leave its leaves among the row's cells, where the framework drops
 * them; so every row that holds a selected cell leaves the table, each of its
 * cells becoming a paragraph, and the rows before and after stay in two
 * tables. No text is lost.
 */
export function unwrapTables(editor: Editor): void {
  const units = new Map<string, Path>();
  for (const [node, path] of lowestElements(editor)) {
    if (!TABLE_ELEMENT_TYPES.includes(node.type)) continue;
    const row = Editor.above(editor, {
      at: path,
      match: (n) => Element.isElement(n) && n.type === "tr",
      mode: "lowest",
    });
    const unit = node.type === "tr" || node.type === "table-separator" || !row ? path : row[1];
    units.set(unit.join(","), unit);
  }
  if (units.size === 0) return;
  const ordered = [...units.values()].sort((a, b) => Path.compare(b, a));
  Editor.withoutNormalizing(editor, () => {
    for (const unitPath of ordered) {
      const unit = Node.get(editor, unitPath) as DocumentElement;
      let blocks: Path[];
      if (unit.type === "tr") {
        unit.children.forEach((cell, index) => {
          if (Element.isElement(cell)) Transforms.setNodes(editor, { type: "p" }, { at: unitPath.concat(index) });
        });
        const count = unit.children.length;
        Transforms.unwrapNodes(editor, { at: unitPath });
        blocks = Array.from({ length: count }, (_, i) => [...unitPath.slice(0, -1), unitPath[unitPath.length - 1] + i]);
      } else {
        Transforms.setNodes(editor, { type: "p" }, { at: unitPath });
        blocks = [unitPath];
      }
      const refs = blocks.map((path) => Editor.pathRef(editor, path));
      for (const ref of refs) {
        const path = ref.current;
        if (path && path.length > 1) {
          const parent = Node.parent(editor, path);
          if (Element.isElement(parent) && parent.type === "table") Transforms.liftNodes(editor, { at: path });
        }
        ref.unref();
      }
    }
  });
}

export function convertToParagraphs(editor: Editor): void {
  if (!editor.selection) return;
  unwrapLists(editor);
  unwrapTables(editor);
  setTypeAt(
    editor,
    lowestElements(editor).filter(([node]) => node.type !== "p"),
    "p",
  );
}

export function clearFormatting(editor: Editor): void {
  convertToParagraphs(editor);
}

// ---------------------------------------------------------------------------
// Marks

export function isMarkActive(editor: Editor, mark: string): boolean {
  if (!editor.selection) return false;
  const marks = Editor.marks(editor) as Record<string, unknown> | null;
  return marks?.[mark] === true;
}

export function toggleMark(editor: Editor, mark: MarkType): void {
  if (!editor.selection) return;
  if (isMarkActive(editor, mark)) Editor.removeMark(editor, mark);
  else Editor.addMark(editor, mark, true);
}

export const toggleBold = (editor: Editor) => toggleMark(editor, "bold");
export const toggleItalic = (editor: Editor) => toggleMark(editor, "italic");

// ---------------------------------------------------------------------------
// Blocks

export function isElementActive(editor: Editor, type: string): boolean {
  if (!editor.selection) return false;
  const [match] = Editor.nodes(editor, {
    at: editor.selection,
    match: (n) => Element.isElement(n) && n.type === type,
  });
  return !!match;
}

export function toggleHeading(editor: Editor, type: HeadingType): void {
  if (!editor.selection) return;
  const active = isElementActive(editor, type);
  Editor.withoutNormalizing(editor, () => {
    unwrapLists(editor);
    setTypeAt(editor, lowestElements(editor), active ? "p" : type);
  });
}

export const toggleHeadingOne = (editor: Editor) => toggleHeading(editor, "h1");
export const toggleHeadingTwo = (editor: Editor) => toggleHeading(editor, "h2");
export const toggleHeadingThree = (editor: Editor) => toggleHeading(editor, "h3");

export function toggleList(editor: Editor, type: ListElement["type"]): void {
  if (!editor.selection) return;
  const active = isElementActive(editor, type);
  Editor.withoutNormalizing(editor, () => {
    unwrapLists(editor);
    if (active) {
      const items = Array.from(
        Editor.nodes(editor, { match: (n) => Element.isElement(n) && n.type === "li", mode: "lowest" }),
      ) as NodeEntry<DocumentElement>[];
      setTypeAt(editor, items, "p");
      return;
    }
    // Table text first leaves its table as paragraphs; unwrapping a cell on
    // its own would lose it.
    unwrapTables(editor);
    const nested = lowestElements(editor)
      .filter(([, path]) => path.length >= 2)
      .map(([, path]) => path)
      .reverse();
    for (const path of nested) Transforms.unwrapNodes(editor, { at: path });
    setTypeAt(
      editor,
      lowestElements(editor).filter(([node]) => node.type !== "ul" && node.type !== "ol" && node.type !== "li"),
      "li",
    );
    Transforms.wrapNodes(editor, { type, children: [] } as DocumentElement);
  });
}

export const toggleUnorderedList = (editor: Editor) => toggleList(editor, "ul");
export const toggleOrderedList = (editor: Editor) => toggleList(editor, "ol");

export type { DocumentEditor };
