// Merging of adjacent tables and lists, list Backspace, Enter after a heading
// and thread mode.
import { Editor, Element, Node, Path, Point, Range, Transforms } from "slate";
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
