// Helpers of the document engine's tests.
import type { DocumentNode } from "@/documents/types";

/** A copy without uuids, for comparing structure. */
export function withoutUuids<T>(nodes: T): T {
  return JSON.parse(JSON.stringify(nodes, (key, value) => (key === "uuid" ? undefined : value)));
}

/** Every leaf text in document order, joined by "|". */
export function leafTexts(nodes: readonly DocumentNode[]): string {
  const out: string[] = [];
  const visit = (list: readonly DocumentNode[]) => {
    for (const node of list) {
      if ("children" in node) visit(node.children);
      else out.push(node.text);
    }
  };
  visit(nodes);
  return out.join("|");
}

/** Every leaf text in document order, concatenated (empty leaves disappear). */
export function plainText(nodes: readonly DocumentNode[]): string {
  return leafTexts(nodes).split("|").join("");
}

/** Lets pending microtasks (the editor's change notifications) run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

export const p = (text: string, extra: Record<string, unknown> = {}) => ({ type: "p", ...extra, children: [{ text }] });
