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

// The earliest expiry within each element, itself included (Infinity: none).
// Nodes are never changed in place (a change makes new ones up to the root),
// so what is known of a node holds as long as the node: a tick of an idle
// document looks at its top-level blocks only, and after an edit only the
// blocks it made anew are walked again.
const earliestWithin = new WeakMap<object, number>();

function earliestExpiry(node: Node): number {
  if (!Element.isElement(node)) return Infinity;
  let earliest = earliestWithin.get(node);
  if (earliest !== undefined) return earliest;
  earliest = isExpiringElement(node) && node.expires_in < Infinity ? node.expires_in : Infinity;
  for (const child of node.children) {
    const within = earliestExpiry(child);
    if (within < earliest) earliest = within;
  }
  earliestWithin.set(node, earliest);
  return earliest;
}

function isExpired(node: unknown, now: number): boolean {
  return isExpiringElement(node) && node.expires_in < now;
}

/** The first expired element below `parent` in document order (a parent before its children). */
function firstExpiredBelow(parent: Editor | Element, at: Path, now: number): NodeEntry<DocumentElement> | null {
  const { children } = parent;
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (!(earliestExpiry(child) < now)) continue;
    const path = at.concat(i);
    if (isExpired(child, now)) return [child as DocumentElement, path];
    const inner = firstExpiredBelow(child as Element, path, now);
    if (inner) return inner;
  }
  return null;
}

/** The first expired element in document order; the innermost when they nest. */
export function findExpiredElement(editor: Editor, now: number): NodeEntry<DocumentElement> | null {
  let found = firstExpiredBelow(editor, [], now);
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
