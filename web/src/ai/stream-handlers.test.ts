import { Editor, Node, Transforms } from "slate";
import { Subscription, config as rxConfig } from "rxjs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BombsSpeed, useInlineBombsSpeedStore } from "@/ai/settings";
import { ONBOARDING_DOCUMENT_EN } from "@/documents/constants";
import { findNodeByUuid } from "@/documents/nodes";
import { leafTexts, p, plainText, settle, withoutUuids } from "@/testing/documents";
import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { createEditorForFile } from "@/editor/factory";
import { useSelectionStore } from "@/stores/selection";
import type { StreamEvent } from "./channels";
import { FakeNative } from "@/testing/fake-native";
import { insertContentBombsEventsHandler, insertContentEventsHandler } from "./container-handlers";
import { replaceSelectionEventsHandler } from "./selection-handler";
import { retypeFinishedLine, splitKeepingNewlines } from "./stream-writing";
import { replaceTreeEvenctsHandler, resetEditor } from "./tree-handler";
import { getContextWindow } from "./text-commands";

const PATH = "/ws/doc.json";
const made: DocumentEditor[] = [];
let native: FakeNative;

function makeEditor(children: unknown[], path = PATH): DocumentEditor {
  const editor = createEditorForFile(path);
  editor.children = children as DocumentElement[];
  made.push(editor);
  return editor;
}
const ev = (event_type: string, delta: string | null = null): StreamEvent => ({
  event_name: "test",
  payload: { event_type, delta },
});
const updates = (...deltas: string[]) => deltas.map((d) => ev("update", d));
const CONTAINER = "c0ffee00-0000-4000-8000-000000000001";
const container = (...children: unknown[]) => ({
  type: "container" as const,
  uuid: CONTAINER,
  children: children.length ? children : [p("")],
});
const shape = (editor: DocumentEditor) => withoutUuids(editor.children);

/** Every leaf of the document that has text, as its text and the members it has besides text and uuid. */
function formatting(editor: DocumentEditor): [string, Record<string, unknown>][] {
  return Array.from(Node.texts(editor))
    .filter(([leaf]) => leaf.text !== "")
    .map(([leaf]) => {
      const { text, uuid: _uuid, ...rest } = leaf;
      return [text, rest];
    });
}

beforeEach(() => {
  native = new FakeNative().install();
  useSelectionStore.getState().clearSelection();
  useInlineBombsSpeedStore.getState().setSpeed(BombsSpeed.NORMAL);
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
});
afterEach(() => {
  for (const editor of made.splice(0)) editor.unsubscribeSubscriptions();
  native.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("splitKeepingNewlines", () => {
  it.each([
    ["ab\n\ncd", ["ab", "\n", "\n", "cd"]],
    ["\n", ["\n"]],
    ["\n\n", ["\n", "\n"]],
    ["", []],
    ["a\r\nb", ["a\r", "\n", "b"]],
    ["no break", ["no break"]],
  ])("%j", (text, pieces) => {
    expect(splitKeepingNewlines(text)).toEqual(pieces);
  });
});

describe("insertion stream", () => {
  const ANSWER = "# Title\n\nSome **bold** text\n- one\n- two\n| a | b |\n둘째 줄 😀 끝";

  function streamInto(chunks: string[]): DocumentEditor {
    const editor = makeEditor([container(), p("prompt")]);
    const subscription = new Subscription();
    const handler = insertContentEventsHandler(editor, CONTAINER);
    handler([ev("start")], subscription);
    // Three records per batch, as a 300 ms window would group them.
    for (let i = 0; i < chunks.length; i += 3) handler(updates(...chunks.slice(i, i + 3)), subscription);
    handler([ev("end")], subscription);
    expect(subscription.closed).toBe(true);
    return editor;
  }

  it("writes heading, paragraph, list and table row before the prompt and unwraps the container", () => {
    const editor = streamInto([ANSWER]);
    expect(shape(editor)).toEqual([
      { type: "h1", children: [{ text: "Title" }] },
      p(""),
      { type: "p", children: [{ text: "Some " }, { text: "bold", bold: true }, { text: " text" }] },
      {
        type: "ul",
        children: [
          { type: "li", children: [p("one")] },
          { type: "li", children: [p("two")] },
        ],
      },
      expect.objectContaining({ type: "table" }),
      p("둘째 줄 😀 끝"),
      p("prompt"),
    ]);
    expect(JSON.stringify(editor.children)).not.toContain('"container"');
  });

  // Cut points that matter: a lone "\n", "\r\n" across records, inside a
  // surrogate pair, between Hangul syllables; then random ones.
  const fixed = (text: string, cuts: number[]) => {
    const out: string[] = [];
    let last = 0;
    for (const cut of [...cuts].sort((a, b) => a - b)) {
      out.push(text.slice(last, cut));
      last = cut;
    }
    out.push(text.slice(last));
    return out.filter((c) => c !== "");
  };
  const emoji = ANSWER.indexOf("😀");
  const cases: [string, string[]][] = [
    ["every character alone", ANSWER.split("")],
    ["each line break alone", ANSWER.split(/(\n)/)],
    ["inside the surrogate pair", fixed(ANSWER, [emoji + 1])],
    ["inside a Korean word", fixed(ANSWER, [ANSWER.indexOf("째"), ANSWER.indexOf("째") + 1])],
  ];
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  for (let round = 0; round < 20; round++) {
    const cuts = Array.from({ length: 1 + Math.floor(random() * 12) }, () => Math.floor(random() * ANSWER.length));
    cases.push([`random cuts ${cuts.join(",")}`, fixed(ANSWER, cuts)]);
  }

  it.each(cases)("gives the same document when split %s", (_name, chunks) => {
    expect(chunks.join("")).toBe(ANSWER);
    expect(shape(streamInto(chunks))).toEqual(shape(streamInto([ANSWER])));
  });

  it("treats a CRLF answer as the LF one", () => {
    const crlf = streamInto(["# Title\r\n", "\r\n", "line\r", "\n", "last"]);
    expect(shape(crlf)).toEqual(shape(streamInto(["# Title\n\nline\nlast"])));
  });

  it('fails every batch once the user deleted the container, and still ends at "end"', () => {
    const editor = makeEditor([container(), p("prompt")]);
    const subscription = new Subscription();
    const handler = insertContentEventsHandler(editor, CONTAINER);
    handler(updates("partial "), subscription);
    Transforms.removeNodes(editor, { at: [0] });
    const before = shape(editor);
    expect(() => handler(updates("more\n"), subscription)).toThrow(`Container not found: ${CONTAINER}`);
    expect(subscription.closed).toBe(false);
    expect(() => handler([ev("update", "x"), ev("end")], subscription)).toThrow("Container not found");
    expect(subscription.closed).toBe(true);
    expect(shape(editor)).toEqual(before);
  });

  it("leaves an uncaught failure to the page and keeps its subscription for later batches", async () => {
    const unhandled: unknown[] = [];
    rxConfig.onUnhandledError = (error) => unhandled.push(error);
    vi.useFakeTimers();
    try {
      const { subscribeEventBatches, createEventObservable } = await import("./channels");
      const editor = makeEditor([p("prompt")]);
      const calls: number[] = [];
      const inner = insertContentEventsHandler(editor, CONTAINER);
      const subscription = subscribeEventBatches(createEventObservable("ch"), (batch, sub) => {
        calls.push(batch.length);
        inner(batch, sub);
      });
      await vi.advanceTimersByTimeAsync(0);
      native.emit("ch", { event_type: "update", delta: "a" });
      await vi.advanceTimersByTimeAsync(300);
      native.emit("ch", { event_type: "update", delta: "b" });
      await vi.advanceTimersByTimeAsync(301);
      expect(calls).toEqual([1, 1]);
      expect(unhandled).toHaveLength(2);
      expect(subscription.closed).toBe(false);
      subscription.unsubscribe();
    } finally {
      rxConfig.onUnhandledError = null;
    }
  });
});

describe("retypeFinishedLine", () => {
  it.each([
    ["## Sub", { type: "h2", children: [{ text: "Sub" }] }],
    ["1. first", { type: "ol", children: [{ type: "li", children: [p("first")] }] }],
    ["plain", p("plain")],
    ["   ", p("   ")],
  ])("turns %j into its block and continues in an empty block of the old type", (line, block) => {
    const editor = makeEditor([container(p(line))]);
    retypeFinishedLine(editor, Editor.end(editor, [0]));
    expect(shape(editor)).toEqual([{ type: "container", children: [block, p("")] }]);
    const next = editor.children[0] as DocumentElement;
    const [, second] = next.children as DocumentElement[];
    expect(second.uuid).toBeTruthy();
  });
});

describe("short-lived insertion", () => {
  it.each([
    [BombsSpeed.NORMAL, 30000],
    [BombsSpeed.FAST, 10000],
    [BombsSpeed.SLOW, 60000],
  ])("stamps each finished line with now + the %s lifetime, not blank or last lines", (speed, ms) => {
    vi.useFakeTimers({ now: 1_000_000 });
    useInlineBombsSpeedStore.getState().setSpeed(speed);
    const editor = makeEditor([container(), p("prompt")]);
    const subscription = new Subscription();
    const handler = insertContentBombsEventsHandler(editor, CONTAINER);
    handler([ev("start"), ev("update", "First\n")], subscription);
    vi.setSystemTime(1_000_500);
    handler(updates("Second\n", "\n", "tail"), subscription);
    handler([ev("end")], subscription);
    const blocks = editor.children as DocumentElement[];
    expect(blocks.map((b) => [leafTexts([b]), b.expires_in])).toEqual([
      ["First", 1_000_000 + ms],
      ["Second", 1_000_500 + ms],
      ["", undefined],
      ["tail", undefined],
      ["prompt", undefined],
    ]);
    expect(subscription.closed).toBe(true);
  });

  it("catches a missing container: the console gets it and the batch is dropped", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const editor = makeEditor([p("prompt")]);
    const subscription = new Subscription();
    const handler = insertContentBombsEventsHandler(editor, CONTAINER);
    expect(() => handler([ev("update", "x"), ev("end")], subscription)).not.toThrow();
    expect(error).toHaveBeenCalledWith("Error handling insert bombs stream:", expect.any(Error));
    expect(subscription.closed).toBe(true);
    expect(shape(editor)).toEqual([p("prompt")]);
  });
});

describe("selection replacement", () => {
  const select = (editor: DocumentEditor, from: number[], a: number, to: number[], b: number) =>
    useSelectionStore.getState().setSelection({ path: from, offset: a }, { path: to, offset: b }, editor.file_path);

  it("replaces text inside one leaf, drops line breaks, and keeps the stored selection over what it wrote", () => {
    const editor = makeEditor([p("Hello cruel world")]);
    select(editor, [0, 0], 6, [0, 0], 11);
    const subscription = new Subscription();
    const handler = replaceSelectionEventsHandler(editor);
    handler([ev("start"), ev("update", "abc\n")], subscription);
    handler(updates("def", " ghi"), subscription);
    expect(plainText(editor.children)).toBe("Hello abcdef ghi world");
    const stored = useSelectionStore.getState();
    expect([stored.anchor, stored.focus, stored.file_path]).toEqual([
      { path: [0, 0], offset: 6 },
      { path: [0, 0], offset: 16 },
      PATH,
    ]);
    handler([ev("end")], subscription);
    expect(subscription.closed).toBe(true);
  });

  const leaves = (...texts: string[]) => ({
    type: "p",
    children: texts.map((text, i) => ({ text, uuid: `leaf-${i}` })),
  });
  it.each([
    ["a whole middle leaf", leaves("Hello ", "cruel", " world"), [0, 1], 0, [0, 1], 5, "Hello kind world"],
    ["a whole first leaf", leaves("Hello", " world"), [0, 0], 0, [0, 0], 5, "kind world"],
    ["a whole last leaf", leaves("Hello ", "world"), [0, 1], 0, [0, 1], 5, "Hello kind"],
    ["the whole block", leaves("cruel"), [0, 0], 0, [0, 0], 5, "kind"],
    ["across leaf edges", leaves("Hel", "lo wo", "rld"), [0, 0], 3, [0, 2], 0, "Helkindrld"],
  ])("replaces %s split into its own leaves", (_name, block, from, a, to, b, text) => {
    const editor = makeEditor([block]);
    select(editor, from as number[], a as number, to as number[], b as number);
    const subscription = new Subscription();
    const handler = replaceSelectionEventsHandler(editor);
    handler([ev("start"), ev("update", "ki")], subscription);
    handler([ev("update", "nd"), ev("end")], subscription);
    expect(plainText(editor.children)).toBe(text);
  });

  const bold = (text: string, uuid: string) => ({ text, uuid, bold: true as const });
  const plain = (text: string, uuid: string) => ({ text, uuid });
  it.each([
    ["the whole of a bold block", [bold("cruel", "l0")], [0, 0], 0, [0, 0], 5, [["kind", {}]]],
    [
      "a word inside a bold leaf",
      [bold("Hello cruel world", "l0")],
      [0, 0],
      6,
      [0, 0],
      11,
      [
        ["Hello ", { bold: true }],
        ["kind", {}],
        [" world", { bold: true }],
      ],
    ],
    [
      "the plain leaf after a bold one",
      [bold("Hello", "l0"), plain(" world", "l1")],
      [0, 1],
      0,
      [0, 1],
      6,
      [
        ["Hello", { bold: true }],
        ["kind", {}],
      ],
    ],
    [
      "the plain leaf before an italic one",
      [plain("Hello ", "l0"), { text: "world", uuid: "l1", italic: true as const }],
      [0, 0],
      0,
      [0, 0],
      6,
      [
        ["kind", {}],
        ["world", { italic: true }],
      ],
    ],
    [
      "a bold leaf between plain ones",
      [plain("Hello ", "l0"), bold("cruel", "l1"), plain(" world", "l2")],
      [0, 1],
      0,
      [0, 1],
      5,
      [
        ["Hello kind", {}],
        [" world", {}],
      ],
    ],
  ])("writes the answer without the marks of the text around %s", (_name, children, from, a, to, b, expected) => {
    const editor = makeEditor([{ type: "p", children }]);
    select(editor, from as number[], a as number, to as number[], b as number);
    const subscription = new Subscription();
    const handler = replaceSelectionEventsHandler(editor);
    handler([ev("start"), ev("update", "k")], subscription);
    handler(updates("i", "nd"), subscription);
    handler([ev("end")], subscription);
    expect(formatting(editor)).toEqual(expected);
    const stored = useSelectionStore.getState();
    expect(Editor.string(editor, { anchor: stored.anchor!, focus: stored.focus! })).toBe("kind");
  });

  it("replaces a selection across blocks at its start", () => {
    const editor = makeEditor([p("one two"), p("three four")]);
    select(editor, [0, 0], 4, [1, 0], 5);
    const subscription = new Subscription();
    replaceSelectionEventsHandler(editor)([ev("start"), ev("update", "2-3"), ev("end")], subscription);
    expect(editor.children).toHaveLength(1);
    expect(plainText(editor.children)).toBe("one 2-3 four");
  });

  it("keeps writing at the right place when the user edits before it meanwhile", () => {
    const editor = makeEditor([p("Hello cruel world")]);
    select(editor, [0, 0], 6, [0, 0], 11);
    const subscription = new Subscription();
    const handler = replaceSelectionEventsHandler(editor);
    handler([ev("start"), ev("update", "kind")], subscription);
    Transforms.insertText(editor, ">> ", { at: { path: [0, 0], offset: 0 } });
    handler(updates(" and warm"), subscription);
    expect(plainText(editor.children)).toBe(">> Hello kind and warm world");
    const stored = useSelectionStore.getState();
    expect([stored.anchor?.offset, stored.focus?.offset]).toEqual([9, 22]);
  });

  it("writes into a new selection of the user's, and stops when the selection is cleared or in another file", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const editor = makeEditor([p("aaa bbb ccc")]);
    select(editor, [0, 0], 0, [0, 0], 3);
    const subscription = new Subscription();
    const handler = replaceSelectionEventsHandler(editor);
    handler([ev("start"), ev("update", "X")], subscription);
    select(editor, [0, 0], 2, [0, 0], 5);
    handler(updates("Y"), subscription);
    expect(plainText(editor.children)).toBe("X bbbY ccc");
    useSelectionStore
      .getState()
      .setSelection({ path: [0, 0], offset: 0 }, { path: [0, 0], offset: 1 }, "/ws/other.json");
    handler(updates("Z"), subscription);
    useSelectionStore.getState().clearSelection();
    handler([ev("update", "Z"), ev("end")], subscription);
    expect(plainText(editor.children)).toBe("X bbbY ccc");
    expect(error).toHaveBeenCalledWith(
      "insert text error",
      expect.objectContaining({ name: "NoAnchorOrFocusFoundError" }),
    );
    expect(subscription.closed).toBe(true);
  });

  it("puts the selected text back when the answer is empty", () => {
    const editor = makeEditor([p("keep this text")]);
    select(editor, [0, 0], 5, [0, 0], 9);
    const subscription = new Subscription();
    replaceSelectionEventsHandler(editor)([ev("start"), ev("update", "\n"), ev("end")], subscription);
    expect(plainText(editor.children)).toBe("keep this text");
  });
});

describe("whole-document replacement", () => {
  it("empties the document at start and rebuilds it from the streamed lines", () => {
    const editor = makeEditor([p("old one"), p("old two")]);
    const subscription = new Subscription();
    const handler = replaceTreeEvenctsHandler(editor);
    handler([ev("start")], subscription);
    expect(shape(editor)).toEqual([p("")]);
    handler(updates("## New\n", "Body\n", "End"), subscription);
    handler([ev("end")], subscription);
    expect(shape(editor)).toEqual([{ type: "h2", children: [{ text: "New" }] }, p("Body"), p("End")]);
    expect(subscription.closed).toBe(true);
  });

  it("starts every line in a heading when the first block was a heading", () => {
    const editor = makeEditor([{ type: "h1", children: [{ text: "Old" }] }, p("x")]);
    const subscription = new Subscription();
    replaceTreeEvenctsHandler(editor)([ev("start"), ev("update", "Line\n\nlast"), ev("end")], subscription);
    expect(shape(editor)).toEqual([
      p("Line"),
      { type: "h1", children: [{ text: "" }] },
      { type: "h1", children: [{ text: "last" }] },
    ]);
  });

  const BOLD_FIRST = [
    { type: "p", children: [{ text: "Old bold start", bold: true }] },
    { type: "p", children: [{ text: "old plain" }] },
  ];
  const ANSWER = "First line\nA **strong** word\nlast line";
  it.each([
    ["the tutorial, the answer in words", ONBOARDING_DOCUMENT_EN, ANSWER.split(/(?<= )/)],
    ["a bold first block, the answer by character", BOLD_FIRST, ANSWER.split("")],
    ["a bold first block, the answer whole", BOLD_FIRST, [ANSWER]],
  ])("gives the answer only its own marks after %s", (_name, children, pieces) => {
    const editor = makeEditor(structuredClone(children as unknown[]));
    const subscription = new Subscription();
    const handler = replaceTreeEvenctsHandler(editor);
    handler([ev("start")], subscription);
    for (let i = 0; i < pieces.length; i += 3) handler(updates(...pieces.slice(i, i + 3)), subscription);
    handler([ev("end")], subscription);
    expect(formatting(editor)).toEqual([
      ["First line", {}],
      ["A ", {}],
      ["strong", { bold: true }],
      [" word", {}],
      ["last line", {}],
    ]);
    expect(editor.children.map((block) => (block as DocumentElement).type)).toEqual(["p", "p", "p"]);
  });

  it("keeps the first block's type but not its marks for the lines after it", () => {
    const editor = makeEditor([{ type: "h1", children: [{ text: "Old", bold: true, italic: true }] }, p("x")]);
    const subscription = new Subscription();
    replaceTreeEvenctsHandler(editor)(
      [ev("start"), ev("update", "Line\nla"), ev("update", "st"), ev("end")],
      subscription,
    );
    expect(shape(editor)).toEqual([p("Line"), { type: "h1", children: [{ text: "last" }] }]);
  });

  it("keeps the document when the answer is empty", () => {
    const editor = makeEditor([p("old one"), p("old two")]);
    const subscription = new Subscription();
    replaceTreeEvenctsHandler(editor)([ev("start"), ev("end")], subscription);
    expect(shape(editor)).toEqual([p("old one"), p("old two")]);
  });
});

describe("resetEditor", () => {
  it.each([
    ["paragraphs", [p("a"), p("b")], [p("")]],
    [
      "a heading first",
      [{ type: "h2", children: [{ text: "T" }] }, p("b")],
      [{ type: "h2", children: [{ text: "" }] }],
    ],
    ["a list first", [{ type: "ul", children: [{ type: "li", children: [{ text: "i" }] }] }, p("b")], [p("")]],
    ["nothing", [], [p("")]],
  ])("leaves one empty block for %s and no selection", async (_name, children, expected) => {
    const editor = makeEditor(children);
    if (children.length > 0) Transforms.select(editor, Editor.end(editor, []));
    resetEditor(editor);
    await settle();
    expect(shape(editor)).toEqual(expected);
    expect(editor.selection).toBeNull();
  });
});

describe("getContextWindow", () => {
  const ten = Array.from({ length: 10 }, (_, i) => p(`b${i}`));
  it.each([
    [1, ["b0", "b1", "b2", "b3", "b4"]],
    [8, ["b5", "b6", "b7", "b8", "b9"]],
    [5, ["b2", "b3", "b4", "b5", "b6", "b7", "b8"]],
    [null, ten.map((b) => b.children[0].text)],
  ])("with the anchor in block %s", (index, texts) => {
    const editor = makeEditor(ten);
    if (index !== null) Transforms.select(editor, { path: [index, 0], offset: 0 });
    expect(getContextWindow(editor).map((b) => leafTexts([b]))).toEqual(texts);
  });
});

describe("container lookup", () => {
  it("finds the container anywhere after edits shift it", () => {
    const editor = makeEditor([p("a"), container(), p("prompt")]);
    Transforms.insertNodes(editor, p("new"), { at: [0] });
    expect(findNodeByUuid(editor, CONTAINER)?.[1]).toEqual([2]);
  });
});
