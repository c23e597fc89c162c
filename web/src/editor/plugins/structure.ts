// Merging of adjacent tables and lists, list Backspace, Enter after a heading,
// Enter on an empty list item, cells that keep their place, and thread mode.
import { Editor, Element, Node, Path, Point, Range, Text, Transforms } from "slate";
import type { DocumentElement } from "@/documents/types";
import { useNormalizerStore } from "@/stores/normalizer";

const isTableLike = (node: unknown): boolean =>
  Element.isElement(node) && (node.type === "table" || node.type === "table-separator");

const HEADING_TYPES: readonly string[] = ["h1", "h2", "h3", "h4", "h5"];

const isHeading = (node: unknown): node is DocumentElement =>
  Element.isElement(node) && HEADING_TYPES.includes(node.type);

/**
 * Enter at the end of a heading goes on in a paragraph: the block split off
 * after the heading becomes a "p". Enter elsewhere in a heading splits it
 * into two headings, as in any other block.
 */
export function withHeadingBreak<T extends Editor>(editor: T): T {
  const { insertBreak } = editor;
  editor.insertBreak = () => {
    const { selection } = editor;
    const heading =
      selection && Range.isCollapsed(selection)
        ? Editor.above(editor, { at: selection, match: isHeading, mode: "lowest" })
        : undefined;
    if (!heading || !Editor.isEnd(editor, selection!.anchor, heading[1])) {
      insertBreak();
      return;
    }
    Editor.withoutNormalizing(editor, () => {
      insertBreak();
      const next = Path.next(heading[1]);
      if (Node.has(editor, next) && isHeading(Node.get(editor, next))) {
        Transforms.setNodes(editor, { type: "p" }, { at: next });
      }
    });
  };
  return editor;
}

/** Every run of adjacent top-level tables and separators becomes one table. */
export function withMergedTables<T extends Editor>(editor: T): T {
  const { normalizeNode } = editor;
  editor.normalizeNode = (entry, options) => {
    const [, path] = entry;
    if (path.length === 0) {
      const children = editor.children;
      for (let i = children.length - 1; i > 0; i--) {
        if (isTableLike(children[i]) && isTableLike(children[i - 1])) {
          // One pair per pass; the merge touches the root, which brings it back.
          Transforms.mergeNodes(editor, { at: [i] });
          return;
        }
      }
    }
    normalizeNode(entry, options);
  };
  return editor;
}

export function isListElement(node: unknown): node is DocumentElement {
  return Element.isElement(node) && (node.type === "ol" || node.type === "ul" || node.type === "li");
}

/** A list directly after a list of the same type is merged into it. */
export function withMergedLists<T extends Editor>(editor: T): T {
  const { normalizeNode } = editor;
  editor.normalizeNode = (entry, options) => {
    const [node, path] = entry;
    if (
      path.length > 0 &&
      Element.isElement(node) &&
      (node.type === "ol" || node.type === "ul") &&
      path[path.length - 1] > 0
    ) {
      const previous = Node.get(editor, [...path.slice(0, -1), path[path.length - 1] - 1]);
      if (Element.isElement(previous) && previous.type === node.type) {
        Transforms.mergeNodes(editor, { at: path });
        return;
      }
    }
    normalizeNode(entry, options);
  };
  return editor;
}

/** Backspace at the start of a list item takes its block out of every list around it. */
export function withListBackspace<T extends Editor>(editor: T): T {
  const { deleteBackward } = editor;
  editor.deleteBackward = (unit) => {
    const { selection } = editor;
    if (selection && Range.isCollapsed(selection)) {
      const list = Editor.above(editor, { at: selection, match: isListElement, mode: "lowest" });
      if (list && Point.equals(selection.anchor, Editor.start(editor, list[1]))) {
        const block = Editor.above(editor, {
          at: selection,
          match: (n) => Element.isElement(n) && Editor.isBlock(editor, n),
          mode: "lowest",
        });
        if (block) {
          Editor.withoutNormalizing(editor, () => {
            Transforms.setNodes(editor, { type: "p" }, { at: block[1] });
            const ref = Editor.pathRef(editor, block[1]);
            for (;;) {
              const path = ref.current;
              if (!path || path.length < 2) break;
              if (!isListElement(Node.parent(editor, path))) break;
              Transforms.liftNodes(editor, { at: path });
            }
            ref.unref();
          });
          return;
        }
      }
    }
    deleteBackward(unit);
  };
  return editor;
}

/** While thread mode is on, every element that a change touches becomes a paragraph. */
export function withThreadNormalizer<T extends Editor>(editor: T): T {
  const { normalizeNode } = editor;
  editor.normalizeNode = (entry, options) => {
    const [node, path] = entry;
    if (
      path.length > 0 &&
      Element.isElement(node) &&
      node.type !== "p" &&
      useNormalizerStore.getState().isThreadActive()
    ) {
      Transforms.setNodes(editor, { type: "p" }, { at: path });
      return;
    }
    normalizeNode(entry, options);
  };
  return editor;
}

const isItem = (node: unknown): node is DocumentElement => Element.isElement(node) && node.type === "li";

/**
 * Enter on an empty list item ends the list there: at the top level the item
 * becomes a paragraph after the items before it (the items after it stay in a
 * list of their own); in a nested list it moves one level out, to stand as an
 * item after the item that held its list. Enter anywhere else goes on as usual.
 */
export function withListBreak<T extends Editor>(editor: T): T {
  const { insertBreak } = editor;
  editor.insertBreak = () => {
    const { selection } = editor;
    const item =
      selection && Range.isCollapsed(selection)
        ? Editor.above(editor, { at: selection, match: isItem, mode: "lowest" })
        : undefined;
    if (!item || Node.string(item[0]) !== "" || item[0].children.some((c) => isListElement(c))) {
      insertBreak();
      return;
    }
    const [, itemPath] = item;
    // The list that holds the item sits inside another list (or list item): nested.
    const nested = itemPath.length >= 3 && isListElement(Node.get(editor, itemPath.slice(0, -2)));
    Editor.withoutNormalizing(editor, () => {
      if (nested) {
        const ref = Editor.pathRef(editor, itemPath);
        Transforms.liftNodes(editor, { at: itemPath });
        // Out of its list it may stand inside the item that held the list: out of that too.
        if (ref.current && isItem(Node.parent(editor, ref.current))) Transforms.liftNodes(editor, { at: ref.current });
        ref.unref();
        return;
      }
      const block = Editor.above(editor, {
        at: selection!,
        match: (n) => Element.isElement(n) && Editor.isBlock(editor, n),
        mode: "lowest",
      })!;
      Transforms.setNodes(editor, { type: "p" }, { at: block[1] });
      const ref = Editor.pathRef(editor, block[1]);
      for (;;) {
        const path = ref.current;
        if (!path || path.length < 2 || !isListElement(Node.parent(editor, path))) break;
        Transforms.liftNodes(editor, { at: path });
      }
      ref.unref();
    });
  };
  return editor;
}

const isCell = (node: unknown): node is DocumentElement => Element.isElement(node) && node.type === "td";

const cellAt = (editor: Editor, at: Point): Path | null =>
  Editor.above(editor, { at, match: isCell, mode: "lowest" })?.[1] ?? null;

const samePlace = (a: Path | null, b: Path | null) => (a === null || b === null ? a === b : Path.equals(a, b));

/** Whether the range leaves one cell, or reaches into a cell from outside. */
function crossesCells(editor: Editor, range: Range): boolean {
  const [start, end] = Range.edges(range);
  const cell = cellAt(editor, start);
  if (!samePlace(cell, cellAt(editor, end))) return true;
  if (cell !== null) return false;
  // Both edges outside every cell: a table in between still counts.
  return Editor.nodes(editor, { at: range, match: isCell }).next().done !== true;
}

/** Removes the text of every leaf in the range; blocks are never merged. */
function deleteTextOnly(editor: Editor, range: Range): void {
  const [start, end] = Range.edges(range);
  const leaves = [...Editor.nodes(editor, { at: range, match: Text.isText })];
  Editor.withoutNormalizing(editor, () => {
    for (const [leaf, path] of leaves.reverse()) {
      const from = Path.equals(path, start.path) ? start.offset : 0;
      const to = Path.equals(path, end.path) ? end.offset : (leaf as Text).text.length;
      if (to > from) Transforms.delete(editor, { at: { anchor: { path, offset: from }, focus: { path, offset: to } } });
    }
  });
  Transforms.select(editor, start);
}

type Unit = "character" | "word" | "line" | "block";

/**
 * Where the caret goes instead when deleting one unit backward (or forward)
 * from a collapsed caret would join two cells, or a cell and a block outside
 * the table: the point over the edge. Null when the deletion stays within one
 * block or no cell is on either side.
 */
export function cellEdgeStep(editor: Editor, reverse: boolean, unit: Unit = "character"): Point | null {
  const { selection } = editor;
  if (!selection || !Range.isCollapsed(selection)) return null;
  const here = selection.anchor;
  const there = reverse ? Editor.before(editor, here, { unit }) : Editor.after(editor, here, { unit });
  if (!there) return null;
  const block = (at: Point) =>
    Editor.above(editor, { at, match: (n) => Element.isElement(n) && Editor.isBlock(editor, n), mode: "lowest" })?.[1];
  const a = block(here);
  const b = block(there);
  const acrossBlocks = !a || !b || !Path.equals(a, b);
  return acrossBlocks && (cellAt(editor, here) !== null || cellAt(editor, there) !== null) ? there : null;
}

/**
 * Tables stay rectangular: no key adds, removes or moves a cell. Enter (and
 * Shift+Enter) in a cell puts a line break into the cell's text; Backspace at
 * the start of a cell and Delete at its end move the caret over the edge
 * instead of joining two cells (or a cell and a block outside the table); a
 * deletion or typing over a selection that spans cells removes text only.
 */
export function withRectangularTables<T extends Editor>(editor: T): T {
  const { insertBreak, insertSoftBreak, deleteBackward, deleteForward, deleteFragment, insertText } = editor;
  const inCell = () => editor.selection !== null && cellAt(editor, Range.start(editor.selection)) !== null;
  const breakInCell = (fallback: () => void) => () => {
    const { selection } = editor;
    if (selection && (inCell() || crossesCells(editor, selection))) {
      if (Range.isExpanded(selection)) editor.deleteFragment();
      Editor.insertText(editor, "\n");
      return;
    }
    fallback();
  };
  editor.insertBreak = breakInCell(insertBreak);
  editor.insertSoftBreak = breakInCell(insertSoftBreak);
  const stepOver = (reverse: boolean, fallback: (unit: Unit) => void) => (unit: Unit) => {
    const there = cellEdgeStep(editor, reverse, unit);
    if (there) Transforms.select(editor, there);
    else fallback(unit);
  };
  editor.deleteBackward = stepOver(true, deleteBackward);
  editor.deleteForward = stepOver(false, deleteForward);
  editor.deleteFragment = (options) => {
    const { selection } = editor;
    if (selection && Range.isExpanded(selection) && crossesCells(editor, selection)) {
      deleteTextOnly(editor, selection);
      return;
    }
    deleteFragment(options);
  };
  editor.insertText = (text, options) => {
    const { selection } = editor;
    if (!options?.at && selection && Range.isExpanded(selection) && crossesCells(editor, selection)) {
      const marks = editor.marks;
      deleteTextOnly(editor, selection);
      editor.marks = marks;
    }
    insertText(text, options);
  };
  return editor;
}
