// Helpers of the document engine's tests.
import { Editor, Transforms } from "slate";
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

export const p = (text: string, extra: Record<string, unknown> = {}) => ({
  type: "p" as const,
  ...extra,
  children: [{ text }],
});

/** A repeatable sequence of whole numbers below `n`, from `seed` (a linear congruential generator). */
export function seededRandom(seed: number): (n: number) => number {
  let state = seed;
  return (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return Math.floor((state / 2147483648) * n);
  };
}

/**
 * The edits that the random runs share, at the start of block `target` where
 * the caret is: 0 types `text`, 1 splits, 2 pastes a copy of a block picked by
 * `random`, uuids and all, 3 pastes the first two blocks, 4 deletes backward.
 * Any other `pick` is left to the caller: false.
 */
export function sharedRandomEdit(
  editor: Editor,
  pick: number,
  target: number,
  random: (n: number) => number,
  text: string,
): boolean {
  const blocks = editor.children.length;
  switch (pick) {
    case 0:
      Editor.insertText(editor, text);
      return true;
    case 1:
      Editor.insertBreak(editor);
      return true;
    case 2:
      Transforms.insertNodes(editor, structuredClone(editor.children[random(blocks)]), { at: [target] });
      return true;
    case 3:
      editor.insertFragment(structuredClone(editor.children.slice(0, 2)));
      return true;
    case 4:
      if (target > 0) Editor.deleteBackward(editor);
      return true;
    default:
      return false;
  }
}
