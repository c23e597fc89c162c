// Every node but the root carries a version-4 uuid that no other node carries.
import { Element, Text, type Editor } from "slate";
import { v4 as uuidv4 } from "uuid";
import { hasUuid } from "@/documents/nodes";
import type { DocumentNode } from "@/documents/types";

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

/** Whether more than one node carries the uuid; stops at the second carrier. */
function isSharedUuid(editor: Editor, uuid: string): boolean {
  let count = 0;
  const walk = (nodes: readonly DocumentNode[]): boolean => {
    for (const node of nodes) {
      if (node.uuid === uuid && ++count > 1) return true;
      if ("children" in node && walk(node.children)) return true;
    }
    return false;
  };
  return walk(editor.children as DocumentNode[]);
}

export function withUniqueUuid<T extends Editor>(editor: T): T {
  const { normalizeNode } = editor;
  editor.normalizeNode = (entry, options) => {
    const [node, path] = entry;
    if (path.length > 0 && (Element.isElement(node) || Text.isText(node))) {
      const current = (node as DocumentNode).uuid;
      if (!hasUuid(node) || isSharedUuid(editor, current as string)) {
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
