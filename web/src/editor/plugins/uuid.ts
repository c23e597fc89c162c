// Every node but the root carries a version-4 uuid that no other node carries.
// Each editor keeps a count of the nodes per uuid, brought up to date by every
// operation, so checking one node costs the same in any length of document.
import { Element, Node, Path, Text, type Editor, type Operation } from "slate";
import { v4 as uuidv4 } from "uuid";
import { hasUuid } from "@/documents/nodes";
import type { DocumentNode } from "@/documents/types";
import { nextTask } from "@/lib/next-task";

/** Every uuid that more than one node carries; missing and empty ones are not counted. */
export function findDuplicateUuids(editor: Editor): Set<string> {
  const seen = new Set<string>();
  const duplicates = new Set<string>();
  const walk = (nodes: readonly DocumentNode[]) => {
    for (const node of nodes) {
      const uuid = node.uuid;
      if (typeof uuid === "string" && uuid !== "") {
        if (seen.has(uuid)) duplicates.add(uuid);
        else seen.add(uuid);
      }
      if ("children" in node) walk(node.children);
    }
  };
  walk(editor.children as DocumentNode[]);
  return duplicates;
}

/**
 * The nodes of a document as read, with a uuid on every node that has none,
 * an empty one or one that an earlier node already carries: the same rule
 * the normaliser keeps, applied once to a whole loaded value. The value is
 * one just read that nothing else holds yet: the uuids are set on its nodes
 * in place, so a long document is not copied node by node.
 */
export function setUuidsOnRead(nodes: DocumentNode[]): DocumentNode[] {
  nodes.forEach(uuidSetter().visit);
  return nodes;
}

/** Sets the uuids of the nodes it visits (and of their descendants), counting the nodes. */
function uuidSetter() {
  const seen = new Set<string>();
  const setter = {
    visited: 0,
    visit: (node: DocumentNode) => {
      setter.visited++;
      const uuid = node.uuid;
      if (typeof uuid !== "string" || uuid === "" || seen.has(uuid)) node.uuid = uuidv4();
      else seen.add(uuid);
      if ("children" in node) node.children.forEach(setter.visit);
    },
  };
  return setter;
}

/** About how many nodes of a long document are given their uuids in one task. */
export const UUID_SLICE_NODES = 5000;

/**
 * As `setUuidsOnRead`, a run of top-level blocks per task (their nodes about
 * `UUID_SLICE_NODES` in number, a longer block a run of its own), so that
 * frames go on while a long document is read.
 */
export async function setUuidsOnReadInSlices(nodes: DocumentNode[]): Promise<DocumentNode[]> {
  const setter = uuidSetter();
  for (const node of nodes) {
    if (setter.visited >= UUID_SLICE_NODES) {
      setter.visited = 0;
      await nextTask();
    }
    setter.visit(node);
  }
  return nodes;
}

class UuidCounts {
  private counts = new Map<string, number>();
  // The document the counts describe. The document is immutable, so any
  // other value (set from outside, as a load does) means: count again.
  private basis: unknown = null;

  private add(uuid: unknown, delta: number): void {
    if (typeof uuid !== "string" || uuid === "") return;
    const next = (this.counts.get(uuid) ?? 0) + delta;
    if (next > 0) this.counts.set(uuid, next);
    else this.counts.delete(uuid);
  }

  private addTree(node: Node, delta: number): void {
    this.add((node as DocumentNode).uuid, delta);
    if (Element.isElement(node)) for (const child of node.children) this.addTree(child, delta);
  }

  /** Counts `editor.children` from scratch unless the counts describe it already. */
  sync(editor: Editor): void {
    if (this.basis === editor.children) return;
    this.counts.clear();
    for (const node of editor.children) this.addTree(node, 1);
    this.basis = editor.children;
  }

  count(uuid: string): number {
    return this.counts.get(uuid) ?? 0;
  }

  /** Applies `op` through `apply`, updating the counts by what it adds or takes away. */
  apply(editor: Editor, op: Operation, apply: (op: Operation) => void): void {
    this.sync(editor);
    const uuidAt = (path: Path) => (Node.has(editor, path) ? (Node.get(editor, path) as DocumentNode).uuid : undefined);
    switch (op.type) {
      case "insert_node":
        apply(op);
        this.addTree(op.node, 1);
        break;
      case "remove_node":
        this.addTree(Node.has(editor, op.path) ? Node.get(editor, op.path) : op.node, -1);
        apply(op);
        break;
      case "set_node": {
        const before = uuidAt(op.path);
        apply(op);
        this.add(before, -1);
        this.add(uuidAt(op.path), 1);
        break;
      }
      case "split_node":
        // The new second half takes the properties given; the children only move.
        apply(op);
        this.add(uuidAt(Path.next(op.path)), 1);
        break;
      case "merge_node": {
        // The node at the path goes; its children move into the one before it.
        const gone = uuidAt(op.path);
        apply(op);
        this.add(gone, -1);
        break;
      }
      default:
        apply(op);
    }
    this.basis = editor.children;
  }
}

const countsOf = new WeakMap<Editor, UuidCounts>();

/** How many nodes of the editor's document carry the uuid. */
export function countUuid(editor: Editor, uuid: string): number {
  const counts = countsOf.get(editor);
  if (!counts) return 0;
  counts.sync(editor);
  return counts.count(uuid);
}

export function withUniqueUuid<T extends Editor>(editor: T): T {
  const counts = new UuidCounts();
  countsOf.set(editor, counts);
  const { normalizeNode, apply } = editor;
  editor.apply = (op) => counts.apply(editor, op, apply);
  editor.normalizeNode = (entry, options) => {
    const [node, path] = entry;
    if (path.length > 0 && (Element.isElement(node) || Text.isText(node))) {
      const current = (node as DocumentNode).uuid;
      if (!hasUuid(node) || countUuid(editor, current as string) > 1) {
        editor.apply({
          type: "set_node",
          path,
          properties: current === undefined ? {} : { uuid: current },
          newProperties: { uuid: uuidv4() },
        });
        return;
      }
    }
    normalizeNode(entry, options);
  };
  return editor;
}
