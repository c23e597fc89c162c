// Expiring lines: a collapsed cursor placed in one keeps it for good; the
// clean-up timer replaces expired ones by empty paragraphs, one per tick.
import { Editor, Element, Node, Path, Range, Transforms, type NodeEntry } from "slate";
import type { DocumentElement } from "@/documents/types";
import { errorText } from "@/lib/errors";
import { logError } from "@/lib/log";

export const EXPIRED_ITEM_CLEANUP_INTERVAL_MS = 3000;

export function isExpiringElement(node: unknown): node is DocumentElement & { expires_in: number } {
  return Element.isElement(node) && typeof node.expires_in === "number";
}

export function withUnsubscribeSubscriptions<T extends Editor>(editor: T): T {
  editor.unsubscribeSubscriptions = () => {
    console.debug("[withUnsubscribeSubscriptions] unsubscribeSubscriptions");
  };
  return editor;
}

function keepExpiringElementAtCursor(editor: Editor): void {
  try {
    const { selection } = editor;
    if (!selection || !Range.isCollapsed(selection)) return;
    const entry = Editor.above(editor, { at: selection.anchor, match: isExpiringElement, mode: "lowest" });
    if (!entry) return;
    const [, path] = entry;
    console.debug("[withSaveExpiringItem] Unsetting expiration for element at path: " + path.join(","));
    Transforms.unsetNodes(editor, "expires_in", { at: path });
  } catch (error) {
    console.error("[withSaveExpiringItem] error preserving expiration:", error);
    logError("[withSaveExpiringItem] error preserving expiration: " + errorText(error));
  }
}

export function withSaveExpiringItem<T extends Editor>(editor: T): T {
  const { onChange } = editor;
  editor.onChange = (options) => {
    onChange(options);
    if (!editor.operations.some((op) => op.type === "set_selection")) return;
    const { selection } = editor;
    if (!selection || !Range.isCollapsed(selection)) return;
    // Operations applied inside a change notification are dropped from the
    // next notification's batch by the framework, so the autosave would never
    // see this removal. Run it just after the notification instead.
    queueMicrotask(() => keepExpiringElementAtCursor(editor));
  };
  return editor;
}

// The earliest expiry within a node, itself included (Infinity: none).
function earliestExpiry(node: Node): number {
  if (!Element.isElement(node)) return Infinity;
  let earliest = isExpiringElement(node) && node.expires_in < Infinity ? node.expires_in : Infinity;
  for (const child of node.children) {
    const within = earliestExpiry(child);
    if (within < earliest) earliest = within;
  }
  return earliest;
}

// What the last tick learnt of each editor's document: the earliest expiry
// within each top-level block, and within all of them. Blocks are never
// changed in place (a change makes new ones), so a tick of an idle document
// compares one value, and after an edit only the blocks it made anew are
// walked again.
interface Expiries {
  children: readonly Node[];
  blocks: Map<Node, number>;
  earliest: number;
}
const expiriesOf = new WeakMap<Editor, Expiries>();

function expiries(editor: Editor): Expiries {
  const known = expiriesOf.get(editor);
  if (known && known.children === editor.children) return known;
  const blocks = new Map<Node, number>();
  let earliest = Infinity;
  for (const block of editor.children) {
    const within = known?.blocks.get(block) ?? earliestExpiry(block);
    blocks.set(block, within);
    if (within < earliest) earliest = within;
  }
  const now = { children: editor.children, blocks, earliest };
  expiriesOf.set(editor, now);
  return now;
}

function isExpired(node: unknown, now: number): boolean {
  return isExpiringElement(node) && node.expires_in < now;
}

/** The first expired element below `parent` in document order (a parent before its children). */
function firstExpiredBelow(
  parent: Editor | Element,
  at: Path,
  now: number,
  earliestOf: (node: Node) => number = earliestExpiry,
): NodeEntry<DocumentElement> | null {
  const { children } = parent;
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (!(earliestOf(child) < now)) continue;
    const path = at.concat(i);
    if (isExpired(child, now)) return [child as DocumentElement, path];
    const inner = firstExpiredBelow(child as Element, path, now);
    if (inner) return inner;
  }
  return null;
}

/** The first expired element in document order; the innermost when they nest. */
export function findExpiredElement(editor: Editor, now: number): NodeEntry<DocumentElement> | null {
  const known = expiries(editor);
  if (!(known.earliest < now)) return null;
  let found = firstExpiredBelow(editor, [], now, (block) => known.blocks.get(block) ?? earliestExpiry(block));
  while (found) {
    const inner = firstExpiredBelow(found[0], found[1], now);
    if (!inner) break;
    found = inner;
  }
  return found;
}

export function cleanupExpiredItem(editor: Editor, now = Date.now()): void {
  if (editor.children.length === 0) return;
  const found = findExpiredElement(editor, now);
  if (!found) return;
  const [, path] = found;
  const parentPath = Path.parent(path);
  const parent = Node.get(editor, parentPath);
  const siblings = "children" in parent ? parent.children.length : 0;
  Editor.withoutNormalizing(editor, () => {
    Transforms.insertNodes(editor, { type: "p", children: [{ text: "" }] }, { at: Path.next(path), select: false });
    Transforms.removeNodes(editor, { at: path });
    if (siblings === 1 && parentPath.length > 0) Transforms.unwrapNodes(editor, { at: parentPath });
  });
}

export function withExpiredItemCleanup<T extends Editor>(editor: T): T {
  let timer: ReturnType<typeof setInterval> | null = setInterval(() => {
    try {
      cleanupExpiredItem(editor);
    } catch (error) {
      console.error("[withExpiredItemCleanup] Error in cleanup stream:", error);
    }
  }, EXPIRED_ITEM_CLEANUP_INTERVAL_MS);
  const previous = editor.unsubscribeSubscriptions;
  editor.unsubscribeSubscriptions = () => {
    previous();
    if (timer !== null) {
      console.debug("[withExpiredItemCleanup] Unsubscribing from cleanup stream.");
      clearInterval(timer);
      timer = null;
    }
  };
  return editor;
}
