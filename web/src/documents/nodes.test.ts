import { createEditor, type Editor } from "slate";
import { describe, expect, it } from "vitest";
import {
  findNodeByUuid,
  getFragmentText,
  getTextNodeAtCursor,
  isWholeDocumentSelected,
  normalizeDocumentNodes,
  toForwardRange,
} from "./nodes";
import type { DocumentElement } from "./types";

function editorWith(children: DocumentElement[], selection: Editor["selection"] = null): Editor {
  const editor = createEditor() as Editor;
  editor.children = children;
  editor.selection = selection;
  return editor;
}

const point = (path: number[], offset: number) => ({ path, offset });

describe("findNodeByUuid", () => {
  const doc: DocumentElement[] = [
    { type: "p", uuid: "a", children: [{ text: "x", uuid: "dup" }] },
    { type: "ul", uuid: "dup", children: [{ type: "li", uuid: "c", children: [{ text: "y", uuid: "d" }] }] },
  ];

  it.each([
    ["a", [0]],
    ["dup", [0, 0]], // the first in document order wins
    ["d", [1, 0, 0]],
    ["c", [1, 0]],
  ])("finds %s at %j", (uuid, path) => {
    const found = findNodeByUuid(editorWith(doc), uuid);
    expect(found?.[1]).toEqual(path);
  });

  it("answers null for an unknown uuid", () => {
    expect(findNodeByUuid(editorWith(doc), "nope")).toBeNull();
  });
});

describe("getFragmentText", () => {
  const doc: DocumentElement[] = [
    { type: "p", children: [{ text: "Hello " }, { text: "world", bold: true }] },
    { type: "p", children: [{ text: "Second" }] },
    {
      type: "ul",
      children: [
        { type: "li", children: [{ text: "one" }] },
        { type: "li", children: [{ text: "two" }] },
      ],
    },
  ];
  const editor = editorWith(doc);

  it.each([
    ["no range", null, ""],
    ["within one leaf", { anchor: point([0, 0], 1), focus: point([0, 0], 4) }, "ell"],
    ["across leaves", { anchor: point([0, 0], 4), focus: point([0, 1], 2) }, "o wo"],
    ["two paragraphs", { anchor: point([0, 1], 3), focus: point([1, 0], 3) }, "ld\nSec"],
    ["backwards", { anchor: point([1, 0], 3), focus: point([0, 1], 3) }, "ld\nSec"],
    ["last char to first char", { anchor: point([0, 1], 4), focus: point([1, 0], 1) }, "d\nS"],
    ["list items run together", { anchor: point([2, 0, 0], 0), focus: point([2, 1, 0], 3) }, "onetwo"],
  ])("%s", (_name, range, expected) => {
    expect(getFragmentText(editor, range)).toBe(expected);
  });
});

describe("isWholeDocumentSelected", () => {
  const doc: DocumentElement[] = [
    { type: "p", children: [{ text: "ab" }] },
    { type: "p", children: [{ text: "cd" }] },
  ];
  it.each([
    ["no selection", doc, null, false],
    ["forwards, all", doc, { anchor: point([0, 0], 0), focus: point([1, 0], 2) }, true],
    ["backwards, all", doc, { anchor: point([1, 0], 2), focus: point([0, 0], 0) }, false],
    ["not to the end", doc, { anchor: point([0, 0], 0), focus: point([1, 0], 1) }, false],
    [
      "empty document",
      [{ type: "p", children: [{ text: "" }] }],
      { anchor: point([0, 0], 0), focus: point([0, 0], 0) },
      false,
    ],
  ])("%s → %s", (_name, children, selection, expected) => {
    expect(isWholeDocumentSelected(editorWith(children as DocumentElement[], selection))).toBe(expected);
  });
});

describe("getTextNodeAtCursor and toForwardRange", () => {
  const doc: DocumentElement[] = [
    {
      type: "p",
      children: [
        { text: "a", uuid: "1" },
        { text: "b", bold: true, uuid: "2" },
      ],
    },
  ];

  it("gives the leaf at a collapsed cursor and the first leaf of a selection", () => {
    expect(
      getTextNodeAtCursor(editorWith(doc, { anchor: point([0, 1], 1), focus: point([0, 1], 1) }) as never)?.[1],
    ).toEqual([0, 1]);
    expect(
      getTextNodeAtCursor(editorWith(doc, { anchor: point([0, 1], 1), focus: point([0, 0], 0) }) as never)?.[0].uuid,
    ).toBe("1");
    expect(getTextNodeAtCursor(editorWith(doc) as never)).toBeNull();
  });

  it("turns a backward range around and leaves a forward one alone", () => {
    const forward = { anchor: point([0, 0], 0), focus: point([0, 1], 1) };
    expect(toForwardRange(forward)).toBe(forward);
    expect(toForwardRange({ anchor: forward.focus, focus: forward.anchor })).toEqual(forward);
  });
});

describe("normalizeDocumentNodes", () => {
  it("keeps leaves as the same records and copies elements", () => {
    const leaf = { text: "x", uuid: "u" };
    const element = { type: "p", uuid: "e", children: [leaf] };
    const [out] = normalizeDocumentNodes([element]) as DocumentElement[];
    expect(out).not.toBe(element);
    expect(out).toEqual(element);
    expect(out.children[0]).toBe(leaf);
  });
});
