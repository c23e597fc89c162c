// Display-only ranges that the editable draws over the document: the stored
// selection, thread dividers, suggested revisions and a hint after the cursor.
import { useCallback } from "react";
import { Editor, Node, Path, Range, Text, type BaseRange, type NodeEntry, type Point } from "slate";
import i18n from "@/i18n";
import { getRevisionByNodeId, useRevisionList } from "@/ai/revisions";
import { hasUuid } from "@/documents/nodes";
import type { DocumentEditor, DocumentNode } from "@/documents/types";
import { useNormalizerStore } from "@/stores/normalizer";
import { useSelectionStore } from "@/stores/selection";

export const THREAD_DIVIDER_INTERVAL = 500;

export const RANDOM_TIP_KEYS = [
  "hooks.useEditorDecorateCallback.random_tip.insert_contents",
  "hooks.useEditorDecorateCallback.random_tip.show_ideas",
  "hooks.useEditorDecorateCallback.random_tip.clear_formatting",
  "hooks.useEditorDecorateCallback.random_tip.refine_text",
] as const;

export type DecorationRange = BaseRange & {
  selected?: true;
  divider?: true;
  replacing_text?: { value: string; function_id: string; comment: string };
  question?: { value: string; function_id: string };
  tip?: string;
};

const point = (path: Path, offset: number): Point => ({ path, offset });

export function getSelectionDecorations(
  node: Node,
  path: Path,
  anchor: Point | null,
  focus: Point | null,
): DecorationRange[] {
  if (!Text.isText(node) || !anchor || !focus) return [];
  const leaf = { anchor: point(path, 0), focus: point(path, node.text.length) };
  const cut = Range.intersection(leaf, { anchor, focus });
  return cut ? [{ ...cut, selected: true }] : [];
}

// Characters counted before each leaf (every element passed counts 2), found
// in one walk per document version: the document is immutable, so a version
// is one `children` array.
const leafStarts = new WeakMap<object, Map<string, number>>();

function countsBeforeLeaves(children: readonly DocumentNode[]): Map<string, number> {
  const cached = leafStarts.get(children);
  if (cached) return cached;
  const starts = new Map<string, number>();
  let count = 0;
  const walk = (nodes: readonly DocumentNode[], base: string) => {
    nodes.forEach((child, index) => {
      const key = base === "" ? String(index) : `${base},${index}`;
      if ("children" in child) {
        count += 2;
        walk(child.children, key);
      } else {
        starts.set(key, count);
        count += child.text.length;
      }
    });
  };
  walk(children, "");
  leafStarts.set(children, starts);
  return starts;
}

export function getThreadDividerDecorations(node: Node, path: Path, editor: Editor): DecorationRange[] {
  if (!useNormalizerStore.getState().isThreadActive() || !Text.isText(node)) return [];
  const c = countsBeforeLeaves(editor.children as DocumentNode[]).get(path.join(","));
  if (c === undefined) return [];
  const out: DecorationRange[] = [];
  // The first offset u >= 0 where c + u is a multiple of the interval.
  let u = (THREAD_DIVIDER_INTERVAL - (c % THREAD_DIVIDER_INTERVAL)) % THREAD_DIVIDER_INTERVAL;
  for (; u < node.text.length; u += THREAD_DIVIDER_INTERVAL) {
    out.push({ anchor: point(path, u), focus: point(path, u), divider: true });
  }
  return out;
}

/** The mark of the first revision for the node; with a file path, only that document's revisions count. */
export function getRevisionDecorations(node: Node, path: Path, file_path?: string): DecorationRange[] {
  if (!hasUuid(node)) return [];
  const revision = getRevisionByNodeId((node as { uuid: string }).uuid, file_path);
  if (!revision) return [];
  const args = revision.function_arguments as Record<string, unknown>;
  let mark: Omit<DecorationRange, "anchor" | "focus">;
  if (revision.function_name === "replace_text") {
    mark = {
      replacing_text: {
        value: String(args.text ?? ""),
        function_id: revision.function_id,
        comment: String(args.comment ?? ""),
      },
    };
  } else if (revision.function_name === "add_question") {
    mark = { question: { value: String(args.question ?? ""), function_id: revision.function_id } };
  } else {
    return [];
  }
  // One range per text leaf: the editable splits leaves by ranges on text paths.
  const leaves: [Text, Path][] = Text.isText(node)
    ? [[node, path]]
    : [...Node.texts(node)].map(([leaf, below]) => [leaf, path.concat(below)]);
  return leaves.map(([leaf, at]) => ({ anchor: point(at, 0), focus: point(at, leaf.text.length), ...mark }));
}

export function getRandomTipDecorations(
  node: Node,
  path: Path,
  editor: Editor,
  random: () => number = Math.random,
): DecorationRange[] {
  const { selection } = editor;
  if (!Text.isText(node) || !selection || !Range.isCollapsed(selection)) return [];
  const cursor = selection.anchor;
  if (!Path.equals(cursor.path, path) || cursor.offset !== node.text.length || node.text.length <= 3) return [];
  const key = RANDOM_TIP_KEYS[Math.min(RANDOM_TIP_KEYS.length - 1, Math.floor(random() * RANDOM_TIP_KEYS.length))];
  return [{ anchor: cursor, focus: cursor, tip: i18n.t(key) }];
}

/** Every decoration of one node entry, in a fixed order. */
export function decorateEntry(
  editor: DocumentEditor,
  entry: NodeEntry,
  anchor: Point | null,
  focus: Point | null,
  storedFor: string | null,
): DecorationRange[] {
  const [node, path] = entry;
  // Called for every element and text the editable draws: an element can
  // carry only a revision, and nothing is built for a node without ranges.
  if (!Text.isText(node)) return getRevisionDecorations(node, path, editor.file_path);
  const out: DecorationRange[] = [];
  if (storedFor === editor.file_path) out.push(...getSelectionDecorations(node, path, anchor, focus));
  out.push(...getThreadDividerDecorations(node, path, editor));
  out.push(...getRevisionDecorations(node, path, editor.file_path));
  out.push(...getRandomTipDecorations(node, path, editor));
  return out;
}

export function useEditorDecorateCallback(editor: DocumentEditor): (entry: NodeEntry) => DecorationRange[] {
  const anchor = useSelectionStore((s) => s.anchor);
  const focus = useSelectionStore((s) => s.focus);
  const file_path = useSelectionStore((s) => s.file_path);
  const revisions = useRevisionList();
  return useCallback(
    (entry: NodeEntry) => decorateEntry(editor, entry, anchor, focus, file_path),
    // The revisions list is a dependency so that a new list decorates again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [editor, anchor, focus, file_path, revisions],
  );
}
