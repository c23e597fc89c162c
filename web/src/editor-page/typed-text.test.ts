import { createEditor, Node, type BaseRange, type Descendant } from "slate";
import { IS_NODE_MAP_DIRTY, IS_READ_ONLY } from "slate-dom";
import { withHistory } from "slate-history";
import { ReactEditor, withReact } from "slate-react";
import type { DocumentEditor } from "@/documents/types";
import { afterEach, describe, expect, it, vi } from "vitest";
import { insertTypedText } from "./typed-text";

const at = (offset: number) => ({ path: [0, 0], offset });
const caret = (offset: number): BaseRange => ({ anchor: at(offset), focus: at(offset) });

interface Case {
  event?: Partial<InputEvent>;
  selection?: BaseRange;
  // Where the web view means to insert, as the framework maps it; undefined: no target range.
  target?: BaseRange | null;
  setUp?: (editor: DocumentEditor) => void;
}

function run({ event = {}, selection = caret(3), target = caret(3), setUp }: Case) {
  const editor = withHistory(withReact(createEditor())) as DocumentEditor;
  editor.children = [{ type: "p", children: [{ text: "abcdef" }] }] as Descendant[];
  editor.selection = selection;
  setUp?.(editor);
  vi.spyOn(ReactEditor, "toSlateRange").mockReturnValue(target as BaseRange);
  const preventDefault = vi.fn();
  const input = {
    inputType: "insertText",
    data: "x",
    isComposing: false,
    getTargetRanges: () => (target === undefined ? [] : [{} as StaticRange]),
    preventDefault,
    ...event,
  } as unknown as InputEvent;
  const handled = insertTypedText(editor, input);
  return { handled, prevented: preventDefault.mock.calls.length > 0, text: Node.string(editor), editor };
}

afterEach(() => vi.restoreAllMocks());

describe("a typed character", () => {
  it.each<[string, Case]>([
    ["where the web view means to insert it", {}],
    ["with no target range given, at the selection", { target: undefined }],
  ])("is inserted by the editor at the cursor, the web view's insertion prevented: %s", (_, testCase) => {
    const { handled, prevented, text, editor } = run(testCase);
    expect([handled, prevented, text]).toEqual([true, true, "abcxdef"]);
    expect(editor.selection).toEqual(caret(4));
  });

  it.each<[string, Case]>([
    ["a composition's text", { event: { inputType: "insertCompositionText" } }],
    ["a character typed during a composition", { event: { isComposing: true } }],
    ["a paste", { event: { inputType: "insertFromPaste", data: null } }],
    ["more than one character (a replacement, a long press)", { event: { data: "ab" } }],
    ["no character", { event: { data: null } }],
    [
      "a selection to be replaced",
      { selection: { anchor: at(1), focus: at(3) }, target: { anchor: at(1), focus: at(3) } },
    ],
    ["marks waiting for the next character", { setUp: (editor) => (editor.marks = { bold: true } as never) }],
    ["a web view target elsewhere (a click not yet followed)", { target: caret(5) }],
    ["a web view target that maps to no place", { target: null }],
    ["a drawing not yet caught up with the document", { setUp: (editor) => IS_NODE_MAP_DIRTY.set(editor, true) }],
    ["a read-only editable", { setUp: (editor) => IS_READ_ONLY.set(editor, true) }],
  ])("is left to the framework for %s", (_, testCase) => {
    const { handled, prevented, text } = run(testCase);
    expect([handled, prevented, text]).toEqual([undefined, false, "abcdef"]);
  });
});
