import { createHash } from "node:crypto";
import { createEditor, Editor, Node, Transforms } from "slate";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/next-task", async (original) => {
  const real = await original<typeof import("@/lib/next-task")>();
  return { nextTask: vi.fn(real.nextTask) };
});
vi.mock("@/lib/platform/fs", () => ({
  readTextFile: vi.fn(),
  writeTextFile: vi.fn(),
}));

import type { DocumentEditor, DocumentElement, DocumentNode } from "@/documents/types";
import { mockedRead as read, mockedWrite as write, resetFileMocks } from "@/testing/platform-fs";
import { useNormalizerStore } from "@/stores/normalizer";
import { useSelectionStore } from "@/stores/selection";
import { leafTexts, p, seededRandom, settle, sharedRandomEdit, withoutUuids } from "@/testing/documents";
import { nextTask } from "@/lib/next-task";
import { InvalidDocumentError, JSON_PIECE_CHARS } from "@/workspace/document-files";
import { createEditorForFile } from "./factory";
import { toggleBold } from "./operations";
import { withHistory } from "slate-history";
import { withReact } from "slate-react";
import * as autosave from "./plugins/autosave";
import * as expiring from "./plugins/expiring";
import * as selection from "./plugins/selection";
import * as structure from "./plugins/structure";
import * as uuid from "./plugins/uuid";
import { editorSteps } from "./factory";
import { findDuplicateUuids, UUID_SLICE_NODES } from "./plugins/uuid";
import {
  discardEditors,
  flushAllPendingSaves,
  getOrCreateEditor,
  rekeyEditors,
  saveBeforeExit,
  useEditorsStore,
} from "./registry";

// The quiet time before a save, as the editor promises it.
const AUTOSAVE_DEBOUNCE_MS = 1000;

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const made: DocumentEditor[] = [];
function makeEditor(children: unknown[], path = "/ws/doc.json"): DocumentEditor {
  const editor = createEditorForFile(path);
  editor.children = children as DocumentElement[];
  made.push(editor);
  return editor;
}
const at = (path: number[], offset: number) => ({ path, offset });
const cursor = (path: number[], offset: number) => ({ anchor: at(path, offset), focus: at(path, offset) });

beforeEach(() => {
  vi.useFakeTimers();
  resetFileMocks();
  useSelectionStore.getState().clearSelection();
  useNormalizerStore.getState().setNormalizer(null);
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
});

afterEach(() => {
  for (const editor of made.splice(0)) editor.unsubscribeSubscriptions();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("plug-in chain", () => {
  it("applies its steps in this order", () => {
    expect(editorSteps("/ws/a.json").map(([name]) => name)).toEqual([
      "withReact",
      "withAutosave",
      "withHistory",
      "withUniqueUuid",
      "withMergedTables",
      "withUnsubscribeSubscriptions",
      "withMergedLists",
      "withListBackspace",
      "withHeadingBreak",
      "withListBreak",
      "withRectangularTables",
      "withThreadNormalizer",
      "withSelectionTracking",
      "withSaveExpiringItem",
      "withExpiredItemCleanup",
      "withEditorId",
    ]);
  });

  it("applies under each name the step of that name", () => {
    const known: Record<string, unknown> = {
      ...autosave,
      ...expiring,
      ...selection,
      ...structure,
      ...uuid,
      withReact,
      withHistory,
    };
    const steps = editorSteps("/ws/a.json");
    for (const [name, step] of steps.slice(0, -1)) expect(step, name).toBe(known[name]);
    const [name, step] = steps[steps.length - 1];
    const named = step(createEditor()) as DocumentEditor;
    expect([name, named.file_path, named.id]).toEqual([
      "withEditorId",
      "/ws/a.json",
      createHash("sha256").update("/ws/a.json", "utf8").digest("hex"),
    ]);
  });
});

describe("editor id", () => {
  it.each(["/ws/a.json", "/home/사용자/노트 😀.md", "C:\\ws\\a.json"])(
    "is the SHA-256 of %s in lower-case hex",
    (path) => {
      const editor = makeEditor([p("")], path);
      expect(editor.id).toBe(createHash("sha256").update(path, "utf8").digest("hex"));
      expect(editor.file_path).toBe(path);
    },
  );
});

describe("autosave", () => {
  it("saves once, with the last document, 1000 ms after a burst of edits", async () => {
    const editor = makeEditor([p("hello")]);
    Transforms.select(editor, cursor([0, 0], 5));
    for (let i = 0; i < 5; i++) {
      Transforms.insertText(editor, "!");
      await settle();
      vi.advanceTimersByTime(AUTOSAVE_DEBOUNCE_MS - 1);
    }
    expect(write).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    await settle();
    expect(write).toHaveBeenCalledTimes(1);
    const [path, text] = write.mock.calls[0];
    expect(path).toBe("/ws/doc.json");
    expect(leafTexts(JSON.parse(text))).toBe("hello!!!!!");
  });

  it("saves nothing for selection changes or a mark toggled at a collapsed cursor", async () => {
    const editor = makeEditor([p("hello")]);
    Transforms.select(editor, cursor([0, 0], 1));
    Transforms.select(editor, { anchor: at([0, 0], 0), focus: at([0, 0], 4) });
    Transforms.select(editor, cursor([0, 0], 2));
    toggleBold(editor);
    await settle();
    vi.advanceTimersByTime(5 * AUTOSAVE_DEBOUNCE_MS);
    await settle();
    expect(write).not.toHaveBeenCalled();

    Editor.insertText(editor, "B");
    await settle();
    vi.advanceTimersByTime(AUTOSAVE_DEBOUNCE_MS);
    await settle();
    expect(write).toHaveBeenCalledTimes(1);
    const saved = JSON.parse(write.mock.calls[0][1]);
    expect(saved[0].children.map((l: { text: string; bold?: boolean }) => [l.text, !!l.bold])).toEqual([
      ["he", false],
      ["B", true],
      ["llo", false],
    ]);
  });

  it("saves to Markdown when the path is a Markdown file", async () => {
    const editor = makeEditor([p("a")], "/ws/notes.md");
    Transforms.insertText(editor, "b", { at: at([0, 0], 1) });
    await settle();
    vi.advanceTimersByTime(AUTOSAVE_DEBOUNCE_MS);
    await settle();
    expect(write).toHaveBeenCalledWith("/ws/notes.md", "ab\n\n");
  });
});

describe("pending saves before the program ends", () => {
  function deferred() {
    let resolve!: () => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<void>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  }
  const opened: string[] = [];
  afterEach(() => {
    for (const path of opened.splice(0)) discardEditors(path);
    delete window.__ZORVI_IPC__;
  });
  async function openEditor(path: string, text: string) {
    read.mockResolvedValueOnce(JSON.stringify([p(text)]));
    const editor = await getOrCreateEditor(path);
    opened.push(path);
    return editor;
  }

  it("writes every editor's pending save at once and settles only when the writes are done", async () => {
    const a = await openEditor("/ws/flush-a.json", "a");
    const b = await openEditor("/ws/flush-b.json", "b");
    const writes = [deferred(), deferred()];
    write.mockReturnValueOnce(writes[0].promise).mockReturnValueOnce(writes[1].promise);
    Transforms.insertText(a, "1", { at: at([0, 0], 1) });
    Transforms.insertText(b, "2", { at: at([0, 0], 1) });
    await settle();
    expect(write).not.toHaveBeenCalled();

    saveBeforeExit();
    let done = false;
    void window.__ZORVI_SAVE_BEFORE_EXIT__!().then(() => (done = true));
    await settle();
    expect(write.mock.calls.map(([path, text]) => [path, leafTexts(JSON.parse(text))])).toEqual([
      ["/ws/flush-a.json", "a1"],
      ["/ws/flush-b.json", "b2"],
    ]);
    writes[0].resolve();
    await settle();
    expect(done).toBe(false);
    writes[1].resolve();
    await settle();
    expect(done).toBe(true);
    // Nothing is left to save when the timer would have fired.
    vi.advanceTimersByTime(AUTOSAVE_DEBOUNCE_MS);
    await settle();
    expect(write).toHaveBeenCalledTimes(2);
  });

  it("waits for a save that its timer already started", async () => {
    const a = await openEditor("/ws/flush-c.json", "c");
    const writing = deferred();
    write.mockReturnValueOnce(writing.promise);
    Transforms.insertText(a, "3", { at: at([0, 0], 1) });
    await settle();
    vi.advanceTimersByTime(AUTOSAVE_DEBOUNCE_MS);
    await settle();
    expect(write).toHaveBeenCalledTimes(1);

    let done = false;
    void flushAllPendingSaves().then(() => (done = true));
    await settle();
    expect(done).toBe(false);
    expect(write).toHaveBeenCalledTimes(1);
    writing.resolve();
    await settle();
    expect(done).toBe(true);
  });

  it("a failed save reaches the product log and the flush still settles", async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    window.__ZORVI_IPC__ = { invoke, listen: vi.fn(), unlisten: vi.fn() };
    const a = await openEditor("/ws/flush-d.json", "d");
    write.mockRejectedValueOnce("failed to write /ws/flush-d.json: No space left on device");
    Transforms.insertText(a, "4", { at: at([0, 0], 1) });
    await settle();
    await flushAllPendingSaves();
    const logged = invoke.mock.calls.filter(([cmd]) => cmd === "plugin:log|log").map(([, args]) => args);
    expect(logged).toHaveLength(1);
    expect(logged[0].level).toBe(5);
    expect(logged[0].message).toBe(
      "[withAutosave] save failed: /ws/flush-d.json: failed to write /ws/flush-d.json: No space left on device",
    );
  });
});

describe("unique uuids", () => {
  const allUuids = (nodes: readonly DocumentNode[]): string[] => {
    const out: string[] = [];
    for (const [node] of Node.descendants({ children: nodes } as never)) {
      if ((node as DocumentNode).uuid !== undefined) out.push((node as DocumentNode).uuid as string);
    }
    return out;
  };

  it("gives a document as read a uuid on every node that has none, an empty one or an earlier node's", () => {
    const read = [
      { type: "p", uuid: "a", children: [{ text: "kept", uuid: "b" }, { text: "none" }] },
      { type: "p", uuid: "", children: [{ text: "empty", uuid: "" }] },
      { type: "ul", uuid: "a", children: [{ type: "li", children: [{ text: "again", uuid: "b" }] }] },
    ] as unknown as DocumentNode[];
    const leaves = [read[0]!, read[1]!, read[2]!].map((n) => (n as DocumentElement).children[0]);
    const out = uuid.setUuidsOnRead(read);
    // Set in place: the value read is the document, no node copied.
    expect(out).toBe(read);
    expect((out[0] as DocumentElement).children[0]).toBe(leaves[0]);
    const uuids = allUuids(out);
    expect(uuids.slice(0, 2)).toEqual(["a", "b"]);
    expect(new Set(uuids).size).toBe(uuids.length);
    for (const id of uuids.slice(2)) expect(id).toMatch(UUID_V4);
    expect(uuids).toHaveLength(8);
  });

  it("keeps every uuid unique under random edits, pasted duplicates included", () => {
    const random = seededRandom(7);
    const editor = makeEditor([
      { type: "p", children: [{ text: "one" }] },
      { type: "ul", children: [{ type: "li", children: [{ text: "two" }] }] },
      { type: "p", children: [{ text: "three" }] },
    ]);
    Transforms.select(editor, Editor.start(editor, []));
    for (let step = 0; step < 300; step++) {
      const blocks = editor.children.length;
      const target = random(blocks);
      // Pastes copy blocks; keep the document small so it cannot grow without bound.
      const large = JSON.stringify(editor.children).length > 4000;
      const pick = large ? 7 : random(7);
      const start = Editor.start(editor, [target]);
      Transforms.select(editor, start);
      if (!sharedRandomEdit(editor, pick, target, random, "x")) {
        switch (pick) {
          case 5:
            Transforms.setNodes(editor, { uuid: (editor.children[0] as DocumentElement).uuid }, { at: [target] });
            break;
          case 6:
            Transforms.wrapNodes(editor, { type: "ul", children: [] }, { at: [target] });
            break;
          default:
            if (blocks > 1) Transforms.removeNodes(editor, { at: [target] });
        }
      }
      const uuids = allUuids(editor.children);
      expect(findDuplicateUuids(editor)).toEqual(new Set());
      expect(new Set(uuids).size).toBe(uuids.length);
      for (const uuid of uuids) expect(uuid).toMatch(UUID_V4);
    }
  });

  it("leaves the old uuid on exactly one half of a split paragraph, and of its leaf", () => {
    const block = "11111111-1111-4111-8111-111111111111";
    const text = "22222222-2222-4222-8222-222222222222";
    const editor = makeEditor([{ type: "p", uuid: block, children: [{ text: "abcd", uuid: text }] }]);
    Transforms.select(editor, cursor([0, 0], 2));
    Editor.insertBreak(editor);
    const halves = editor.children as DocumentElement[];
    expect(leafTexts(halves)).toBe("ab|cd");
    expect(halves.filter((h) => h.uuid === block)).toHaveLength(1);
    expect(halves.filter((h) => h.children[0].uuid === text)).toHaveLength(1);
    for (const half of halves) {
      expect(half.uuid).toMatch(UUID_V4);
      expect(half.children[0].uuid).toMatch(UUID_V4);
    }
  });

  it("leaves nodes that no change touches as they were read", () => {
    const editor = makeEditor([p("a"), p("b")]);
    Transforms.insertText(editor, "x", { at: at([1, 0], 1) });
    expect(editor.children[0]).toEqual(p("a"));
    expect((editor.children[1] as DocumentElement).uuid).toMatch(UUID_V4);
  });
});

describe("merging", () => {
  const ul = (uuid: string, ...items: string[]) => ({
    type: "ul",
    uuid,
    children: items.map((t) => ({ type: "li", children: [{ text: t }] })),
  });

  it("merges a list into a list of the same type before it, keeping the first list's members", () => {
    const editor = makeEditor([ul("first", "a", "b")]);
    Transforms.insertNodes(editor, ul("second", "c") as DocumentElement, { at: [1] });
    expect(editor.children).toHaveLength(1);
    const list = editor.children[0] as DocumentElement;
    expect(list.uuid).toBe("first");
    expect(leafTexts(list.children)).toBe("a|b|c");
  });

  it("keeps a bulleted list after a numbered one apart and gives it its own uuid", () => {
    const editor = makeEditor([{ type: "ol", uuid: "ol-1", children: [{ type: "li", children: [{ text: "a" }] }] }]);
    Transforms.insertNodes(editor, { type: "ul", children: [{ type: "li", children: [{ text: "b" }] }] }, { at: [1] });
    expect(editor.children.map((n) => (n as DocumentElement).type)).toEqual(["ol", "ul"]);
    expect((editor.children[1] as DocumentElement).uuid).toMatch(UUID_V4);
  });

  it("merges a table, a separator and a table into one table with every row", () => {
    const row = (t: string): DocumentElement => ({ type: "tr", children: [{ type: "td", children: [{ text: t }] }] });
    const editor = makeEditor([p("before"), { type: "table", uuid: "t1", children: [row("h")] }]);
    Transforms.insertNodes(
      editor,
      [
        { type: "table-separator", children: [{ text: "" }] },
        { type: "table", uuid: "t2", children: [row("1"), row("2")] },
        p("after") as DocumentElement,
      ],
      { at: [2] },
    );
    expect(withoutUuids(editor.children)).toEqual([
      p("before"),
      { type: "table", children: [row("h"), row("1"), row("2")] },
      p("after"),
    ]);
    expect((editor.children[1] as DocumentElement).uuid).toBe("t1");
  });

  it("leaves a table between paragraphs as it is", () => {
    const table = { type: "table", children: [{ type: "tr", children: [{ type: "td", children: [{ text: "x" }] }] }] };
    const editor = makeEditor([p("a"), table, p("b")]);
    Transforms.insertText(editor, "!", { at: at([2, 0], 1) });
    expect(withoutUuids(editor.children)).toEqual([p("a"), table, p("b!")]);
  });
});

describe("list Backspace", () => {
  const items = (...texts: string[]) => ({
    type: "ul",
    children: texts.map((t) => ({ type: "li", children: [{ text: t }] })),
  });

  it.each<[string, unknown[], ReturnType<typeof cursor>, unknown[]]>([
    ["at the start of the middle item", [items("a", "b", "c")], cursor([0, 1, 0], 0), [items("a"), p("b"), items("c")]],
    ["at the start of the first item", [items("a", "b")], cursor([0, 0, 0], 0), [p("a"), items("b")]],
    ["at the start of the last item", [items("a", "b")], cursor([0, 1, 0], 0), [items("a"), p("b")]],
    ["inside an item's text", [items("ab")], cursor([0, 0, 0], 1), [items("b")]],
    [
      "in an item holding a paragraph",
      [
        {
          type: "ol",
          children: [
            { type: "li", children: [p("x")] },
            { type: "li", children: [p("y")] },
          ],
        },
      ],
      cursor([0, 1, 0, 0], 0),
      [{ type: "ol", children: [{ type: "li", children: [p("x")] }] }, p("y")],
    ],
    [
      "in a nested list",
      [{ type: "ul", children: [{ type: "li", children: [p("x"), items("y")] }] }],
      cursor([0, 0, 1, 0, 0], 0),
      [{ type: "ul", children: [{ type: "li", children: [p("x")] }] }, p("y")],
    ],
    ["in a paragraph", [p("a"), p("b")], cursor([1, 0], 0), [p("ab")]],
  ])("%s", (_name, doc, selection, expected) => {
    const editor = makeEditor(doc);
    Transforms.select(editor, selection);
    Editor.deleteBackward(editor);
    expect(withoutUuids(editor.children)).toEqual(expected);
  });
});

describe("Enter in a heading", () => {
  const h = (type: string, text: string) => ({ type, children: [{ text }] });

  it.each<[string, unknown[], ReturnType<typeof cursor>, unknown[], number[]]>([
    [
      "at the end of an h1",
      [h("h1", "Title"), p("body")],
      cursor([0, 0], 5),
      [h("h1", "Title"), p(""), p("body")],
      [1, 0],
    ],
    [
      "at the end of an h3 that ends the document",
      [h("h3", "Last")],
      cursor([0, 0], 4),
      [h("h3", "Last"), p("")],
      [1, 0],
    ],
    ["in an empty h2", [h("h2", "")], cursor([0, 0], 0), [h("h2", ""), p("")], [1, 0]],
    ["inside a heading's text", [h("h1", "Title")], cursor([0, 0], 2), [h("h1", "Ti"), h("h1", "tle")], [1, 0]],
    ["at the start of a heading", [h("h2", "Title")], cursor([0, 0], 0), [h("h2", ""), h("h2", "Title")], [1, 0]],
    ["at the end of a paragraph", [p("text")], cursor([0, 0], 4), [p("text"), p("")], [1, 0]],
  ])("%s", (_name, doc, selection, expected, cursorPath) => {
    const editor = makeEditor(doc);
    Transforms.select(editor, selection);
    Editor.insertBreak(editor);
    expect(withoutUuids(editor.children)).toEqual(expected);
    expect(editor.selection?.anchor.path).toEqual(cursorPath);
    const text = Node.string(editor.children[cursorPath[0]]);
    Editor.insertText(editor, "x");
    expect(Node.string(editor.children[cursorPath[0]])).toBe(`x${text}`);
  });

  it("ends a heading at the end of its last leaf, whatever leaves come before", () => {
    const editor = makeEditor([{ type: "h1", children: [{ text: "Big " }, { text: "news", bold: true }] }]);
    Transforms.select(editor, cursor([0, 1], 4));
    Editor.insertBreak(editor);
    expect(editor.children.map((block) => (block as DocumentElement).type)).toEqual(["h1", "p"]);
    expect(leafTexts(editor.children as DocumentNode[])).toBe("Big |news|");
    expect(findDuplicateUuids(editor)).toEqual(new Set());
  });
});

describe("Enter on an empty list item", () => {
  const li = (...children: unknown[]) => ({ type: "li", children });
  const t = (text: string) => ({ text });
  const ul = (...children: unknown[]) => ({ type: "ul", children });

  it.each<[string, unknown[], ReturnType<typeof cursor>, unknown[]]>([
    ["the last item", [ul(li(t("a")), li(t("")))], cursor([0, 1, 0], 0), [ul(li(t("a"))), p("")]],
    [
      "a middle item",
      [ul(li(t("a")), li(t("")), li(t("c")))],
      cursor([0, 1, 0], 0),
      [ul(li(t("a"))), p(""), ul(li(t("c")))],
    ],
    ["the only item", [ul(li(t("")))], cursor([0, 0, 0], 0), [p("")]],
    [
      "an item holding an empty paragraph",
      [ul(li(p("a")), li(p("")))],
      cursor([0, 1, 0, 0], 0),
      [ul(li(p("a"))), p("")],
    ],
    [
      "the last item of a nested list",
      [ul(li(p("x"), ul(li(t("y")), li(t("")))))],
      cursor([0, 0, 1, 1, 0], 0),
      [ul(li(p("x"), ul(li(t("y")))), li(t("")))],
    ],
    [
      "an item of a list nested right in a list",
      [ul(li(t("x")), ul(li(t("y")), li(t(""))))],
      cursor([0, 1, 1, 0], 0),
      [ul(li(t("x")), ul(li(t("y"))), li(t("")))],
    ],
    ["an item with text", [ul(li(t("ab")))], cursor([0, 0, 0], 2), [ul(li(t("ab")), li(t("")))]],
  ])("%s", (_name, doc, selection, expected) => {
    const editor = makeEditor(doc);
    Transforms.select(editor, selection);
    Editor.insertBreak(editor);
    expect(withoutUuids(editor.children)).toEqual(expected);
    // The caret stays in the block that left the list: what is typed next goes there.
    Editor.insertText(editor, "z");
    expect(Node.string(Node.get(editor, editor.selection!.anchor.path))).toMatch(/z$/);
  });

  it("Backspace at the start of an empty item still takes it out of the list", () => {
    const editor = makeEditor([ul(li(t("a")), li(t("")), li(t("c")))]);
    Transforms.select(editor, cursor([0, 1, 0], 0));
    Editor.deleteBackward(editor);
    expect(withoutUuids(editor.children)).toEqual([ul(li(t("a"))), p(""), ul(li(t("c")))]);
  });
});

describe("tables stay rectangular", () => {
  const td = (text: string) => ({ type: "td", children: [{ text }] });
  const tr = (...cells: string[]) => ({ type: "tr", children: cells.map(td) });
  const table = (...rows: string[][]) => ({ type: "table", children: rows.map((r) => tr(...r)) });
  const shape = (editor: Editor) =>
    (editor.children as DocumentElement[])
      .filter((n) => n.type === "table")
      .map((n) => (n.children as DocumentElement[]).map((row) => row.children.length));
  const cells = (editor: Editor) =>
    (editor.children as DocumentElement[]).map((n) =>
      n.type === "table"
        ? (n.children as DocumentElement[]).map((row) => row.children.map((c) => Node.string(c)))
        : Node.string(n),
    );

  it("Enter and Shift+Enter in a cell break the cell's line", () => {
    const editor = makeEditor([table(["A1", "B1"], ["A2", "B2"])]);
    Transforms.select(editor, cursor([0, 0, 0, 0], 2));
    Editor.insertBreak(editor);
    Editor.insertText(editor, "x");
    Editor.insertSoftBreak(editor);
    expect(cells(editor)).toEqual([
      [
        ["A1\nx\n", "B1"],
        ["A2", "B2"],
      ],
    ]);
    expect(shape(editor)).toEqual([[2, 2]]);
    expect(editor.selection?.anchor).toEqual(at([0, 0, 0, 0], 5));
  });

  // [key and place, the caret's leaf and offset, the leaf the caret ends in, the cells' texts after]
  it.each<[string, number[], number, number[], string[][]]>([
    [
      "Backspace at the start of B1",
      [0, 0, 1, 0],
      0,
      [0, 0, 0, 0],
      [
        ["A1", "B1"],
        ["A2", "B2"],
      ],
    ],
    [
      "Backspace at the start of A2",
      [0, 1, 0, 0],
      0,
      [0, 0, 1, 0],
      [
        ["A1", "B1"],
        ["A2", "B2"],
      ],
    ],
    [
      "Delete at the end of A1",
      [0, 0, 0, 0],
      2,
      [0, 0, 1, 0],
      [
        ["A1", "B1"],
        ["A2", "B2"],
      ],
    ],
    [
      "Delete at the end of B1",
      [0, 0, 1, 0],
      2,
      [0, 1, 0, 0],
      [
        ["A1", "B1"],
        ["A2", "B2"],
      ],
    ],
    [
      "Backspace inside A2",
      [0, 1, 0, 0],
      1,
      [0, 1, 0, 0],
      [
        ["A1", "B1"],
        ["2", "B2"],
      ],
    ],
    [
      "Delete inside B2",
      [0, 1, 1, 0],
      0,
      [0, 1, 1, 0],
      [
        ["A1", "B1"],
        ["A2", "2"],
      ],
    ],
  ])("%s", (name, path, offset, endPath, expected) => {
    const editor = makeEditor([table(["A1", "B1"], ["A2", "B2"])]);
    Transforms.select(editor, cursor(path, offset));
    if (name.startsWith("Backspace")) Editor.deleteBackward(editor);
    else Editor.deleteForward(editor);
    expect(cells(editor)).toEqual([expected]);
    expect(editor.selection?.anchor.path).toEqual(endPath);
  });

  it("keeps cells and blocks apart at the table's edges", () => {
    const editor = makeEditor([p("before"), table(["A1", "B1"]), p("after")]);
    Transforms.select(editor, cursor([0, 0], 6));
    Editor.deleteForward(editor);
    Transforms.select(editor, cursor([2, 0], 0));
    Editor.deleteBackward(editor);
    expect(cells(editor)).toEqual(["before", [["A1", "B1"]], "after"]);
    expect(editor.selection?.anchor.path).toEqual([1, 0, 1, 0]);
  });

  it("deleting or typing over a selection across cells removes text only", () => {
    const editor = makeEditor([p("before"), table(["A1", "B1"], ["A2", "B2"])]);
    Transforms.select(editor, { anchor: at([1, 0, 0, 0], 1), focus: at([1, 1, 0, 0], 1) });
    Editor.deleteFragment(editor);
    expect(cells(editor)).toEqual([
      "before",
      [
        ["A", ""],
        ["2", "B2"],
      ],
    ]);
    Transforms.select(editor, { anchor: at([0, 0], 3), focus: at([1, 1, 1, 0], 1) });
    Editor.insertText(editor, "Z");
    expect(cells(editor)).toEqual([
      "befZ",
      [
        ["", ""],
        ["", "2"],
      ],
    ]);
    Transforms.select(editor, { anchor: at([1, 1, 0, 0], 0), focus: at([1, 1, 1, 0], 1) });
    Editor.insertBreak(editor);
    expect(cells(editor)).toEqual([
      "befZ",
      [
        ["", ""],
        ["\n", ""],
      ],
    ]);
    expect(shape(editor)).toEqual([[2, 2]]);
  });

  it("keeps every row's cell count through a random walk of Enter, Backspace and Delete", () => {
    const random = seededRandom(31);
    const editor = makeEditor([p("top"), table(["a1", "b1", "c1"], ["a2", "b2", "c2"], ["a3", "b3", "c3"]), p("end")]);
    const keys = [
      () => Editor.insertBreak(editor),
      () => Editor.insertSoftBreak(editor),
      () => Editor.deleteBackward(editor),
      () => Editor.deleteForward(editor),
      () => Editor.insertText(editor, "k"),
    ];
    const leaves = () => [...Node.texts(editor)].map(([, path]) => path);
    for (let step = 0; step < 400; step++) {
      const all = leaves();
      const path = all[random(all.length)];
      const length = (Node.get(editor, path) as { text: string }).text.length;
      // Mostly at a leaf's edges, where cells meet.
      const edge = random(4);
      const offset = edge === 0 ? 0 : edge === 1 ? length : random(length + 1);
      Transforms.select(editor, cursor(path, offset));
      keys[random(keys.length)]();
      const tables = shape(editor).filter((rows) => rows.length > 0);
      expect(tables.length, `step ${step}`).toBe(1);
      expect(tables[0], `step ${step}: ${JSON.stringify(cells(editor))}`).toEqual([3, 3, 3]);
    }
  });
});

describe("thread mode", () => {
  it("turns a touched heading into a paragraph and leaves untouched blocks alone", () => {
    const editor = makeEditor([
      { type: "h1", children: [{ text: "a" }] },
      { type: "h2", children: [{ text: "b" }] },
    ]);
    useNormalizerStore.getState().toggleNormalizer("thread");
    Transforms.insertText(editor, "!", { at: at([0, 0], 1) });
    useNormalizerStore.getState().toggleNormalizer("thread");
    expect(useNormalizerStore.getState().active_normalizer).toBeNull();
    Transforms.insertText(editor, "?", { at: at([0, 0], 2) });
    expect(withoutUuids(editor.children)).toEqual([p("a!?"), { type: "h2", children: [{ text: "b" }] }]);
  });

  it("turns a touched list into a paragraph holding paragraphs", () => {
    const editor = makeEditor([{ type: "ul", children: [{ type: "li", children: [{ text: "a" }] }] }]);
    useNormalizerStore.getState().setNormalizer("thread");
    Transforms.insertText(editor, "!", { at: at([0, 0, 0], 1) });
    expect(withoutUuids(editor.children)).toEqual([{ type: "p", children: [p("a!")] }]);
  });
});

describe("selection tracking", () => {
  const doc = () => [p("abcdef"), p("ghij")];

  it("ignores the first selection after none, then stores selections of more than 2 characters", () => {
    const editor = makeEditor(doc());
    useSelectionStore.getState().setSelection(at([9], 9), at([9], 9), "/other.json");
    Transforms.select(editor, { anchor: at([0, 0], 0), focus: at([0, 0], 4) });
    expect(useSelectionStore.getState().file_path).toBe("/other.json");

    const cases: Array<[string, { anchor: ReturnType<typeof at>; focus: ReturnType<typeof at> }, boolean]> = [
      ["two characters", { anchor: at([0, 0], 1), focus: at([0, 0], 3) }, false],
      ["three characters", { anchor: at([0, 0], 1), focus: at([0, 0], 4) }, true],
      ["a collapsed cursor", cursor([0, 0], 2), false],
      [
        "last character to first character of the next paragraph",
        { anchor: at([0, 0], 5), focus: at([1, 0], 1) },
        true,
      ],
      ["one character on each side, backwards", { anchor: at([1, 0], 1), focus: at([0, 0], 5) }, true],
    ];
    for (const [name, range, stored] of cases) {
      Transforms.select(editor, range);
      const state = useSelectionStore.getState();
      expect({ name, stored: state.hasSelection("/ws/doc.json") }).toEqual({ name, stored });
      if (stored) {
        const forward = Editor.isEnd(editor, range.anchor, []) || range.anchor.path[0] > range.focus.path[0];
        expect(state.anchor).toEqual(forward ? range.focus : range.anchor);
      }
    }
  });

  it("stores a copy of the points that later edits do not move", () => {
    const editor = makeEditor(doc());
    Transforms.select(editor, cursor([0, 0], 0));
    Transforms.select(editor, { anchor: at([0, 0], 1), focus: at([0, 0], 5) });
    Transforms.insertText(editor, "XYZ", { at: at([0, 0], 0) });
    expect(useSelectionStore.getState().anchor).toEqual(at([0, 0], 1));
    expect(editor.selection?.anchor).toEqual(at([0, 0], 4));
  });
});

describe("registry", () => {
  it("reads a short document in the task its bytes arrive in", async () => {
    vi.mocked(nextTask).mockClear();
    read.mockResolvedValueOnce(JSON.stringify([p("one"), p("two")]));
    const opened = await getOrCreateEditor("/ws/short.json");
    made.push(opened);
    expect(nextTask).not.toHaveBeenCalled();
    expect(withoutUuids(opened.children)).toEqual([p("one"), p("two")]);
  });

  it("reads a long document in tasks of their own: the file's bytes, each run of entries of its parse, the uuids of each run of blocks", async () => {
    // Four times UUID_SLICE_NODES nodes, some 1,000,000 characters.
    const paragraphs = Array.from({ length: 2 * UUID_SLICE_NODES }, (_, i) => p(`paragraph ${i} `.repeat(6)));
    const text = JSON.stringify(paragraphs);
    read.mockResolvedValueOnce(text);
    const parse = vi.spyOn(JSON, "parse");
    // What each task did: the characters parsed, and how many nodes were given their uuid.
    const tasks: Array<{ parsed: number; named: number }> = [];
    const parsedChars = () => parse.mock.calls.reduce((sum, [t]) => sum + String(t).length, 0);
    const named = () => {
      let count = 0;
      for (const { value } of parse.mock.results) {
        if (!Array.isArray(value)) continue;
        for (const [node] of Node.nodes({ children: value } as never)) if ((node as DocumentNode).uuid) count++;
      }
      return count;
    };
    let before = { parsed: 0, named: 0 };
    const endTask = () => {
      const now = { parsed: parsedChars(), named: named() };
      tasks.push({ parsed: now.parsed - before.parsed, named: now.named - before.named });
      before = now;
    };
    vi.mocked(nextTask).mockImplementation(async () => endTask());
    try {
      const opened = await getOrCreateEditor("/ws/tasks.json");
      endTask();
      made.push(opened);
      expect(withoutUuids(opened.children)).toEqual(paragraphs);
      expect([...Node.nodes(opened)].slice(1).every(([node]) => UUID_V4.test((node as DocumentNode).uuid ?? ""))).toBe(
        true,
      );
    } finally {
      vi.mocked(nextTask).mockReset();
      vi.mocked(nextTask).mockImplementation(
        (await vi.importActual<typeof import("@/lib/next-task")>("@/lib/next-task")).nextTask,
      );
    }
    // The bytes alone; then the parse, a run per task; then the uuids, a run per task.
    expect(tasks[0]).toEqual({ parsed: 0, named: 0 });
    const parsing = tasks.filter((task) => task.parsed > 0);
    const naming = tasks.filter((task) => task.named > 0);
    expect(parsing.length).toBeGreaterThanOrEqual(Math.floor(text.length / (JSON_PIECE_CHARS + 200)));
    for (const task of parsing) expect(task.parsed).toBeLessThan(JSON_PIECE_CHARS + 200);
    // Counted on the leaves as parsed (the reading copies the elements): half of each run's nodes.
    expect(naming.map((task) => task.named)).toEqual(Array(4).fill(UUID_SLICE_NODES / 2));
    expect(tasks.some((task) => task.parsed > 0 && task.named > 0)).toBe(false);
  });

  it("gives concurrent callers one editor from one read", async () => {
    let resolve!: (text: string) => void;
    read.mockImplementationOnce(() => new Promise((r) => (resolve = r)));
    const a = getOrCreateEditor("/ws/shared.json");
    const b = getOrCreateEditor("/ws/shared.json");
    await settle(); // the file's state is asked for before its bytes
    resolve(JSON.stringify([p("loaded")]));
    const [ea, eb] = await Promise.all([a, b]);
    made.push(ea);
    expect(ea).toBe(eb);
    expect(read).toHaveBeenCalledTimes(1);
    expect(withoutUuids(ea.children)).toEqual([p("loaded")]);
    expect(useEditorsStore.getState().editors.get("/ws/shared.json")).toBe(ea);
    expect(await getOrCreateEditor("/ws/shared.json")).toBe(ea);
    vi.advanceTimersByTime(10 * AUTOSAVE_DEBOUNCE_MS);
    expect(write).not.toHaveBeenCalled();
  });

  it("rejects every waiter of a failed load, registers nothing and reads again next time", async () => {
    let reject!: (error: unknown) => void;
    read.mockImplementationOnce(() => new Promise((_, r) => (reject = r)));
    const a = getOrCreateEditor("/ws/broken.json");
    const b = getOrCreateEditor("/ws/broken.json");
    await settle();
    reject("no such file");
    await expect(a).rejects.toBe("no such file");
    await expect(b).rejects.toBe("no such file");
    expect(useEditorsStore.getState().editors.has("/ws/broken.json")).toBe(false);
    expect(console.debug).toHaveBeenCalledWith("[withExpiredItemCleanup] Unsubscribing from cleanup stream.");

    read.mockResolvedValueOnce("{");
    await expect(getOrCreateEditor("/ws/broken.json")).rejects.toThrow(InvalidDocumentError);
    read.mockResolvedValueOnce("[]");
    const editor = await getOrCreateEditor("/ws/broken.json");
    made.push(editor);
    expect(read).toHaveBeenCalledTimes(3);
    expect(withoutUuids(editor.children)).toEqual([p("")]);
  });

  it("gives every node of an opened document a uuid of its own in memory and writes nothing", async () => {
    const file = [
      { type: "h1", uuid: "kept-block", children: [{ text: "Title", uuid: "kept-leaf" }] },
      { type: "p", uuid: "kept-block", children: [{ text: "same id as the title" }] },
      { type: "ul", uuid: "", children: [{ type: "li", children: [{ text: "item", bold: true, uuid: "" }] }] },
      { type: "p", url: "https://example.invalid/a.png", expires_in: 60, children: [{ text: "" }] },
    ];
    const text = JSON.stringify(file);
    read.mockResolvedValueOnce(text);
    const editor = await getOrCreateEditor("/ws/as-read.json");
    made.push(editor);

    const uuids: string[] = [];
    for (const [node, path] of Node.nodes(editor))
      if (path.length > 0) uuids.push((node as DocumentNode).uuid as string);
    expect(uuids).toHaveLength(9);
    expect(new Set(uuids).size).toBe(uuids.length);
    const [title, second] = editor.children as DocumentElement[];
    expect([title.uuid, (title.children[0] as DocumentNode).uuid]).toEqual(["kept-block", "kept-leaf"]);
    for (const uuid of uuids.filter((u) => !u.startsWith("kept-"))) expect(uuid).toMatch(UUID_V4);
    expect(second.uuid).not.toBe("kept-block");
    expect(withoutUuids(editor.children)).toEqual(withoutUuids(file));
    expect(findDuplicateUuids(editor).size).toBe(0);

    vi.advanceTimersByTime(10 * AUTOSAVE_DEBOUNCE_MS);
    await settle();
    expect(write).not.toHaveBeenCalled();
    // The next edit saves the uuids given at opening, unchanged.
    const given = JSON.stringify(editor.children);
    Transforms.insertText(editor, "!", { at: at([0, 0], 5) });
    await settle();
    vi.advanceTimersByTime(AUTOSAVE_DEBOUNCE_MS);
    await settle();
    expect(write).toHaveBeenCalledTimes(1);
    const saved = JSON.parse(write.mock.calls[0][1] as string) as DocumentNode[];
    expect(JSON.stringify(saved).replace("Title!", "Title")).toBe(given);
  });

  it("re-keys the editors of a renamed entry so their next save goes to the new path only", async () => {
    read.mockResolvedValue(JSON.stringify([p("text")]));
    const editor = await getOrCreateEditor("/ws/old/a.json");
    const sibling = await getOrCreateEditor("/ws/older.json");
    made.push(editor, sibling);
    Transforms.insertText(editor, "!", { at: at([0, 0], 4) });
    await settle();
    rekeyEditors("/ws/old", "/ws/new");
    vi.advanceTimersByTime(AUTOSAVE_DEBOUNCE_MS);
    await settle();
    Transforms.insertText(editor, "?", { at: at([0, 0], 5) });
    await settle();
    vi.advanceTimersByTime(AUTOSAVE_DEBOUNCE_MS);
    await settle();
    expect(write.mock.calls.map((c) => c[0])).toEqual(["/ws/new/a.json", "/ws/new/a.json"]);
    expect(editor.file_path).toBe("/ws/new/a.json");
    expect(editor.id).toBe(createHash("sha256").update("/ws/new/a.json").digest("hex"));
    const editors = useEditorsStore.getState().editors;
    expect(editors.get("/ws/new/a.json")).toBe(editor);
    expect(editors.has("/ws/old/a.json")).toBe(false);
    expect(editors.get("/ws/older.json")).toBe(sibling);
  });

  it("discards the editor of a deleted file and cancels its pending save", async () => {
    read.mockResolvedValue(JSON.stringify([p("text")]));
    const editor = await getOrCreateEditor("/ws/gone.json");
    made.push(editor);
    Transforms.insertText(editor, "!", { at: at([0, 0], 4) });
    await settle();
    discardEditors("/ws/gone.json");
    Transforms.insertText(editor, "?", { at: at([0, 0], 0) });
    await settle();
    vi.advanceTimersByTime(10 * AUTOSAVE_DEBOUNCE_MS);
    await settle();
    expect(write).not.toHaveBeenCalled();
    expect(useEditorsStore.getState().editors.has("/ws/gone.json")).toBe(false);
  });
});
