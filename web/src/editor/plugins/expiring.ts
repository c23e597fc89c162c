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

function isExpired(node: unknown, now: number): boolean {
  return isExpiringElement(node) && node.expires_in < now;
}

/** The first expired element in document order; the innermost when they nest. */
export function findExpiredElement(editor: Editor, now: number): NodeEntry<DocumentElement> | null {
  let found: NodeEntry<DocumentElement> | null = null;
  for (const [node, path] of Node.descendants(editor)) {
    if (isExpired(node, now)) {
      found = [node as DocumentElement, path];
      break;
    }
  }
  while (found) {
    let inner: NodeEntry<DocumentElement> | null = null;
    for (const [node, path] of Node.descendants(found[0])) {
      if (isExpired(node, now)) {
        inner = [node as DocumentElement, found[1].concat(path)];
        break;
      }
    }
    if (!inner) break;
    found = inner;
  }
  return found;
}

function holdsExpiringElement(nodes: readonly Node[]): boolean {
  for (const node of nodes) {
    if (isExpiringElement(node)) return true;
    if (Element.isElement(node) && holdsExpiringElement(node.children)) return true;
  }
  return false;
}

// The node list each editor had when it was last found to hold no expiring
// element: nothing in it can expire before it changes (every change makes a
// new list), so the clean-up of a document that is only kept open reads none
// of it again.
const heldNoExpiring = new WeakMap<Editor, readonly Node[]>();

export function cleanupExpiredItem(editor: Editor, now = Date.now()): void {
  if (editor.children.length === 0 || heldNoExpiring.get(editor) === editor.children) return;
  const found = findExpiredElement(editor, now);
  if (!found) {
    if (!holdsExpiringElement(editor.children)) heldNoExpiring.set(editor, editor.children);
    return;
  }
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
