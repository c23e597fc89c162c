// The incremental forms of two whole-document checks against the plain walks
// they stand for.
import { Editor, Node, Text, Transforms, type Path } from "slate";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/platform/fs", () => ({ readTextFile: vi.fn(), writeTextFile: vi.fn(async () => undefined) }));

import { getFragmentText, isFragmentTextLongerThan } from "@/documents/nodes";
import type { DocumentEditor, DocumentElement, DocumentNode } from "@/documents/types";
import { createEditorForFile } from "./factory";
import { countUuid } from "./plugins/uuid";
import { seededRandom, sharedRandomEdit } from "@/testing/documents";

const made: DocumentEditor[] = [];
function makeEditor(children: unknown[]): DocumentEditor {
  const editor = createEditorForFile("/ws/doc.json");
  editor.children = children as DocumentElement[];
  made.push(editor);
  return editor;
}
afterEach(() => {
  for (const editor of made.splice(0)) editor.unsubscribeSubscriptions();
});
const p = (text: string, uuid?: string) => ({ type: "p", ...(uuid ? { uuid } : {}), children: [{ text }] });

describe("selected text longer than a limit", () => {
  const doc = [
    p("ab"),
    p(""),
    { type: "ul", children: [{ type: "li", children: [{ text: "c" }, { text: "de", bold: true }] }] },
    {
      type: "table",
      children: [
        {
          type: "tr",
          children: [
            { type: "td", children: [{ text: "fgh" }] },
            { type: "td", children: [{ text: "" }] },
          ],
        },
      ],
    },
    p("ijklm"),
  ];
  it("agrees with the whole selected text for every range and limit", () => {
    const editor = makeEditor(doc);
    const points: { path: Path; offset: number }[] = [];
    for (const [leaf, path] of Node.texts(editor)) {
      for (let offset = 0; offset <= leaf.text.length; offset++) points.push({ path, offset });
    }
    let checked = 0;
    for (const anchor of points) {
      for (const focus of points) {
        const length = getFragmentText(editor, { anchor, focus }).length;
        for (const limit of [0, 1, 2, 3, 6]) {
          expect(
            isFragmentTextLongerThan(editor, { anchor, focus }, limit),
            JSON.stringify({ anchor, focus, limit }),
          ).toBe(length > limit);
          checked++;
        }
      }
    }
    expect(checked).toBe(points.length ** 2 * 5);
    expect(isFragmentTextLongerThan(editor, null, 0)).toBe(false);
  });
});

describe("uuid counts", () => {
  const fullCounts = (editor: Editor) => {
    const counts = new Map<string, number>();
    for (const [node] of Node.descendants(editor)) {
      const uuid = (node as DocumentNode).uuid;
      if (typeof uuid === "string" && uuid !== "") counts.set(uuid, (counts.get(uuid) ?? 0) + 1);
    }
    return counts;
  };
  const expectCountsMatch = (editor: Editor, known: Set<string>, step: string) => {
    const full = fullCounts(editor);
    for (const uuid of full.keys()) known.add(uuid);
    for (const uuid of known) expect(countUuid(editor, uuid), `${step}: ${uuid}`).toBe(full.get(uuid) ?? 0);
  };

  // A long random run; it can take seconds on a busy machine.
  it("follow inserts, removals, splits, merges, moves, property changes, undo and redo", { timeout: 60000 }, () => {
    const random = seededRandom(11);
    const editor = makeEditor([
      p("one", "a"),
      { type: "ul", uuid: "b", children: [{ type: "li", children: [{ text: "two" }] }] },
      p("three"),
    ]);
    const known = new Set<string>();
    Transforms.select(editor, Editor.start(editor, []));
    Transforms.insertText(editor, "x");
    expectCountsMatch(editor, known, "start");
    for (let step = 0; step < 200; step++) {
      const blocks = editor.children.length;
      const target = random(blocks);
      const small = JSON.stringify(editor.children).length < 5000;
      Transforms.select(editor, Editor.start(editor, [target]));
      const pick = small ? random(9) : 8;
      if (!sharedRandomEdit(editor, pick, target, random, "y")) {
        switch (pick) {
          case 5:
            if (blocks > 1) Transforms.moveNodes(editor, { at: [target], to: [random(blocks)] });
            break;
          case 6:
            editor.undo();
            break;
          case 7:
            editor.redo();
            break;
          default:
            if (blocks > 1) Transforms.removeNodes(editor, { at: [target] });
        }
      }
      expectCountsMatch(editor, known, `step ${step}`);
      // Untouched nodes may have none yet; a uuid that is there is never shared.
      for (const [node] of Node.descendants(editor)) {
        const uuid = (node as DocumentNode).uuid;
        if (uuid !== undefined) expect(countUuid(editor, uuid), `step ${step}`).toBe(1);
      }
    }
  });

  it("are counted anew when the document is replaced from outside", () => {
    const editor = makeEditor([p("a", "u1")]);
    expect(countUuid(editor, "u1")).toBe(1);
    editor.children = [p("a", "u2"), p("b", "u2")] as DocumentElement[];
    expect(countUuid(editor, "u1")).toBe(0);
    expect(countUuid(editor, "u2")).toBe(2);
    // The next change that touches one of them gives it a uuid of its own.
    Transforms.insertText(editor, "!", { at: { path: [1, 0], offset: 1 } });
    const uuids = editor.children.map((n) => (n as DocumentElement).uuid);
    expect(new Set(uuids).size).toBe(2);
    expect(uuids).toContain("u2");
    expect([...Node.texts(editor)].every(([leaf]) => Text.isText(leaf))).toBe(true);
  });
});
