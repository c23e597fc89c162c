import { Editor, Transforms, type Range } from "slate";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/platform/fs", () => ({
  readTextFile: vi.fn(),
  writeTextFile: vi.fn(),
}));

import type { DocumentEditor, DocumentElement, DocumentNode } from "@/documents/types";
import { readTextFile, writeTextFile } from "@/lib/platform/fs";
import { useSelectionStore } from "@/stores/selection";
import { p, plainText, settle, withoutUuids } from "@/testing/documents";
import { createEditorForFile } from "./factory";
import {
  clearFormatting,
  insertParagraphAtNode,
  insertParagraphInFile,
  isElementActive,
  isMarkActive,
  replaceNodeAt,
  replaceNodeText,
  replaceNodeTextInFile,
  toggleBold,
  toggleHeadingOne,
  toggleHeadingThree,
  toggleHeadingTwo,
  toggleItalic,
  toggleOrderedList,
  toggleUnorderedList,
  unsetUuid,
} from "./operations";

const made: DocumentEditor[] = [];
function makeEditor(children: unknown[], selection: Range | null = null, path = "/ws/ops.json"): DocumentEditor {
  const editor = createEditorForFile(path);
  editor.children = children as DocumentElement[];
  editor.selection = selection;
  made.push(editor);
  return editor;
}

beforeEach(() => {
  vi.mocked(writeTextFile).mockResolvedValue(undefined);
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
});
afterEach(() => {
  for (const editor of made.splice(0)) editor.unsubscribeSubscriptions();
  vi.restoreAllMocks();
});

const at = (path: number[], offset: number) => ({ path, offset });
const cursor = (path: number[], offset: number): Range => ({ anchor: at(path, offset), focus: at(path, offset) });
const span = (a: number[], ao: number, f: number[], fo: number): Range => ({ anchor: at(a, ao), focus: at(f, fo) });
const el = (type: string, ...children: unknown[]) => ({ type, children });
const li = (text: string) => el("li", { text });
const h = (type: string, text: string) => el(type, { text });
const row = (...cells: string[]) => el("tr", ...cells.map((c) => el("td", { text: c })));

type Op = (editor: DocumentEditor) => void;

describe("formatting: (document, selection, operation) → document", () => {
  it.each<[string, unknown[], Range, Op, unknown[]]>([
    ["heading one on a paragraph", [p("a")], cursor([0, 0], 0), toggleHeadingOne, [h("h1", "a")]],
    ["heading one on a heading one", [h("h1", "a")], cursor([0, 0], 0), toggleHeadingOne, [p("a")]],
    [
      "heading one over a heading and a paragraph",
      [h("h1", "a"), p("b")],
      span([0, 0], 0, [1, 0], 1),
      toggleHeadingOne,
      [p("a"), p("b")],
    ],
    [
      "heading two over a heading and a paragraph",
      [h("h1", "a"), p("b")],
      span([0, 0], 0, [1, 0], 1),
      toggleHeadingTwo,
      [h("h2", "a"), h("h2", "b")],
    ],
    [
      "heading two on the middle item of a list",
      [el("ul", li("a"), li("b"), li("c"))],
      cursor([0, 1, 0], 0),
      toggleHeadingTwo,
      [el("ul", li("a")), h("h2", "b"), el("ul", li("c"))],
    ],
    [
      "heading two on an item holding a paragraph",
      [el("ul", el("li", p("a")), el("li", p("b")))],
      cursor([0, 1, 0, 0], 0),
      toggleHeadingTwo,
      [el("ul", el("li", p("a"))), el("li", h("h2", "b"))],
    ],
    [
      "bulleted list over three paragraphs",
      [p("a"), p("b"), p("c")],
      span([0, 0], 0, [2, 0], 1),
      toggleUnorderedList,
      [el("ul", li("a"), li("b"), li("c"))],
    ],
    [
      "bulleted list over a bulleted list",
      [el("ul", li("a"), li("b"), li("c"))],
      span([0, 0, 0], 0, [0, 2, 0], 1),
      toggleUnorderedList,
      [p("a"), p("b"), p("c")],
    ],
    [
      "numbered list on the middle item of a bulleted list",
      [el("ul", li("a"), li("b"), li("c"))],
      cursor([0, 1, 0], 0),
      toggleOrderedList,
      [el("ul", li("a")), el("ol", li("b")), el("ul", li("c"))],
    ],
    [
      "bulleted list on a paragraph after a bulleted list",
      [el("ul", li("a")), p("b")],
      cursor([1, 0], 0),
      toggleUnorderedList,
      [el("ul", li("a"), li("b"))],
    ],
    [
      "bulleted list on a paragraph before a bulleted list",
      [p("a"), el("ul", li("b"))],
      cursor([0, 0], 0),
      toggleUnorderedList,
      [el("ul", li("a")), el("ul", li("b"))],
    ],
    [
      "bulleted list on an item holding a paragraph, read from Markdown",
      [el("ol", el("li", p("a")))],
      cursor([0, 0, 0, 0], 0),
      toggleUnorderedList,
      [el("ul", li("a"))],
    ],
    [
      "clear formatting on a list item",
      [el("ul", li("a"), li("b"), li("c"))],
      cursor([0, 1, 0], 0),
      clearFormatting,
      [el("ul", li("a")), p("b"), el("ul", li("c"))],
    ],
    ["clear formatting on a heading three", [h("h3", "a")], cursor([0, 0], 1), clearFormatting, [p("a")]],
    [
      "clear formatting in a table cell",
      [el("table", row("a", "b"), row("c", "d"), row("e", "f"))],
      cursor([0, 1, 1, 0], 0),
      clearFormatting,
      [el("table", row("a", "b")), p("c"), p("d"), el("table", row("e", "f"))],
    ],
    [
      "bulleted list in a table cell",
      [el("table", row("a", "b"), row("c", "d"))],
      cursor([0, 0, 0, 0], 0),
      toggleUnorderedList,
      [el("ul", li("a")), p("b"), el("table", row("c", "d"))],
    ],
    [
      "bold over part of a leaf",
      [p("abc")],
      span([0, 0], 1, [0, 0], 2),
      toggleBold,
      [el("p", { text: "a" }, { text: "b", bold: true }, { text: "c" })],
    ],
    [
      "bold is decided by the first leaf",
      [el("p", { text: "a", bold: true }, { text: "b" })],
      span([0, 0], 0, [0, 1], 1),
      toggleBold,
      [el("p", { text: "a" }, { text: "b" })],
    ],
    [
      "italic over a whole leaf",
      [p("ab")],
      span([0, 0], 0, [0, 0], 2),
      toggleItalic,
      [el("p", { text: "ab", italic: true })],
    ],
  ])("%s", (_name, doc, selection, op, expected) => {
    const editor = makeEditor(doc, selection);
    op(editor);
    expect(withoutUuids(editor.children)).toEqual(expected);
  });

  it("changes nothing without a selection", () => {
    for (const op of [toggleBold, toggleHeadingThree, toggleUnorderedList, clearFormatting]) {
      const editor = makeEditor([h("h2", "a"), el("ul", li("b"))]);
      op(editor);
      expect(editor.children).toEqual([h("h2", "a"), el("ul", li("b"))]);
      expect(isElementActive(editor, "h2")).toBe(false);
      expect(isMarkActive(editor, "bold")).toBe(false);
    }
  });

  it("a mark toggled at a collapsed cursor is active at once and goes to the next text typed", () => {
    const editor = makeEditor([p("ab")], cursor([0, 0], 1));
    toggleBold(editor);
    expect(isMarkActive(editor, "bold")).toBe(true);
    expect(withoutUuids(editor.children)).toEqual([p("ab")]);
    Editor.insertText(editor, "X");
    expect(withoutUuids(editor.children)).toEqual([el("p", { text: "a" }, { text: "X", bold: true }, { text: "b" })]);
  });

  it("reports the list and its item as active", () => {
    const editor = makeEditor([el("ol", li("a"))], cursor([0, 0, 0], 0));
    expect(["ol", "li", "ul", "p"].map((t) => isElementActive(editor, t))).toEqual([true, true, false, false]);
  });
});

describe("clear formatting and lists over tables keep the text", () => {
  const table = () => [
    p("before"),
    el("table", row("h1", "h2", "h3"), row("a", "b", "c"), row("d", "e", "f")),
    el("ul", li("x"), li("y")),
    p("after"),
  ];
  const selections: Array<[string, Range]> = [
    ["cursor in the first cell", cursor([1, 0, 0, 0], 1)],
    ["cursor in a middle cell", cursor([1, 1, 1, 0], 0)],
    ["across two rows", span([1, 0, 2, 0], 0, [1, 1, 0, 0], 1)],
    ["from a paragraph into the table", span([0, 0], 2, [1, 1, 1, 0], 1)],
    ["from the table into the list", span([1, 2, 1, 0], 0, [2, 1, 0], 1)],
    ["the whole document", span([0, 0], 0, [3, 0], 5)],
  ];
  const ops: Array<[string, Op]> = [
    ["clear formatting", clearFormatting],
    ["bulleted list", toggleUnorderedList],
    ["numbered list", toggleOrderedList],
  ];
  const cases = ops.flatMap(([opName, op]) =>
    selections.map(([selName, sel]) => [`${opName}, ${selName}`, op, sel] as const),
  );

  it.each(cases)("%s", (_name, op, selection) => {
    const editor = makeEditor(table(), selection);
    const before = plainText(editor.children as DocumentNode[]);
    op(editor);
    expect(plainText(editor.children as DocumentNode[])).toBe(before);
    // Every top-level entry is still an element, and no table holds anything but rows.
    for (const node of editor.children as DocumentElement[]) {
      expect(node.children).toBeDefined();
      if (node.type === "table") for (const r of node.children as DocumentElement[]) expect(r.type).toBe("tr");
    }
  });
});

describe("node edits", () => {
  const doc = () => [
    {
      type: "p",
      uuid: "p1",
      children: [
        { text: "Bold", bold: true, uuid: "l1" },
        { text: " plain", uuid: "l2" },
      ],
    },
    { type: "p", uuid: "p2", children: [{ text: "second", uuid: "l3" }] },
    { type: "ul", uuid: "u1", children: [{ type: "li", uuid: "i1", children: [{ text: "item", uuid: "l4" }] }] },
  ];

  it.each<[string, string, string, unknown]>([
    [
      "a paragraph of a bold and a plain leaf",
      "p1",
      "new",
      { type: "p", uuid: "p1", children: [{ text: "new", bold: true, uuid: "l1" }] },
    ],
    ["with the empty text", "p1", "", { type: "p", uuid: "p1", children: [{ text: "", bold: true, uuid: "l1" }] }],
    [
      "a leaf",
      "l2",
      "X",
      {
        type: "p",
        uuid: "p1",
        children: [
          { text: "Bold", bold: true, uuid: "l1" },
          { text: "X", uuid: "l2" },
        ],
      },
    ],
  ])("replaceNodeText on %s", (_name, uuid, text, first) => {
    const editor = makeEditor(doc());
    replaceNodeText(editor, uuid, text);
    expect(editor.children[0]).toEqual(first);
    expect(editor.children.slice(1)).toEqual(doc().slice(1));
  });

  it("replaceNodeText with an unknown uuid changes nothing", () => {
    const editor = makeEditor(doc(), cursor([1, 0], 2));
    replaceNodeText(editor, "nope", "x");
    expect(editor.children).toEqual(doc());
    expect(editor.selection).toEqual(cursor([1, 0], 2));
  });

  it("replaceNodeText moves a cursor that is elsewhere to the end of the new text and clears the stored selection", () => {
    const editor = makeEditor(doc(), cursor([1, 0], 0));
    Transforms.select(editor, span([1, 0], 0, [1, 0], 6));
    expect(useSelectionStore.getState().hasSelection("/ws/ops.json")).toBe(true);
    replaceNodeText(editor, "p1", "abc");
    expect(editor.selection).toEqual(cursor([0, 0], 3));
    expect(useSelectionStore.getState().hasSelection("/ws/ops.json")).toBe(false);
  });

  it("replaceNodeText on a node without text inserts it and moves nothing", () => {
    const editor = makeEditor(
      [{ type: "p", uuid: "e", children: [{ text: "", uuid: "el" }] }, p("z")],
      cursor([1, 0], 1),
    );
    replaceNodeText(editor, "e", "filled");
    expect(editor.children[0]).toEqual({ type: "p", uuid: "e", children: [{ text: "filled", uuid: "el" }] });
    expect(editor.selection).toEqual(cursor([1, 0], 1));
  });

  it("insertParagraphAtNode puts the paragraph before the node, also inside a list", () => {
    const editor = makeEditor(doc(), cursor([1, 0], 3));
    insertParagraphAtNode(editor, "p2", "inserted");
    insertParagraphAtNode(editor, "i1", "in list");
    insertParagraphAtNode(editor, "missing", "never");
    const types = (withoutUuids(editor.children) as DocumentElement[]).map((n: DocumentElement) => [
      n.type,
      plainText([n]),
    ]);
    expect(types).toEqual([
      ["p", "Bold plain"],
      ["p", "inserted"],
      ["p", "second"],
      ["ul", "in listitem"],
    ]);
    expect(((editor.children[3] as DocumentElement).children[0] as DocumentElement).type).toBe("p");
    expect(editor.selection).toEqual(cursor([2, 0], 3));
    expect((editor.children[1] as DocumentElement).uuid).toBeTruthy();
  });

  it("insertParagraphAtNode with a leaf's uuid puts the paragraph before its block and loses no text", () => {
    const editor = makeEditor(doc());
    insertParagraphAtNode(editor, "l2", "q");
    expect(withoutUuids(editor.children).slice(0, 2)).toEqual([
      p("q"),
      el("p", { text: "Bold", bold: true }, { text: " plain" }),
    ]);
  });

  it("unsetUuid gives the element and its first child new uuids", () => {
    const editor = makeEditor(doc());
    unsetUuid(editor, [1]);
    const second = editor.children[1] as DocumentElement;
    expect(second.uuid).not.toBe("p2");
    expect(second.children[0].uuid).not.toBe("l3");
    expect(second.uuid).toBeTruthy();
  });

  it("replaceNodeAt puts the given node in place and gives it uuids", () => {
    const editor = makeEditor(doc());
    replaceNodeAt(editor, [1], { type: "h2", children: [{ text: "Title" }] });
    const node = editor.children[1] as DocumentElement;
    expect(withoutUuids(node)).toEqual(h("h2", "Title"));
    expect(node.uuid).toBeTruthy();
    expect(node.children[0].uuid).toBeTruthy();
  });
});

describe("node edits in files no page shows", () => {
  it("loads the document once, edits it and saves it", async () => {
    vi.useFakeTimers();
    try {
      vi.mocked(readTextFile).mockResolvedValue(
        JSON.stringify([{ type: "p", uuid: "a", children: [{ text: "old", uuid: "b" }] }]),
      );
      await replaceNodeTextInFile("/ws/hidden.json", "a", "new");
      await insertParagraphInFile("/ws/hidden.json", "a", "question?");
      await settle();
      vi.advanceTimersByTime(1000);
      await settle();
      expect(readTextFile).toHaveBeenCalledTimes(1);
      const [path, text] = vi.mocked(writeTextFile).mock.calls.at(-1)!;
      expect(path).toBe("/ws/hidden.json");
      expect(withoutUuids(JSON.parse(text))).toEqual([p("question?"), p("new")]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("fails with the load's error", async () => {
    vi.mocked(readTextFile).mockResolvedValue("{not json");
    await expect(replaceNodeTextInFile("/ws/bad.json", "a", "x")).rejects.toThrow();
    await expect(insertParagraphInFile("/ws/bad.json", "a", "x")).rejects.toThrow();
  });
});
