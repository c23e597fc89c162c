import { Editor, Node, Transforms } from "slate";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
const serializeFailure = vi.hoisted(() => ({ enabled: false }));
vi.mock("@/markdown/serialize", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/markdown/serialize")>();
  return {
    ...actual,
    serializeMaskedToMarkdown: (...args: Parameters<typeof actual.serializeMaskedToMarkdown>) => {
      if (serializeFailure.enabled) throw new Error("serialiser broke");
      return actual.serializeMaskedToMarkdown(...args);
    },
  };
});

import { toast } from "sonner";
import { leafTexts, p, plainText, withoutUuids } from "@/testing/documents";
import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { i18n } from "@/i18n";
import { useNormalizerStore } from "@/stores/normalizer";
import { useSelectionStore } from "@/stores/selection";
import { FakeNative, useFakeNative } from "@/testing/fake-native";
import { registerAccessTokenSource } from "./access-token";
import { useInlineMessagesStore } from "./inline-messages";
import { generateElementContentCommand, rewriteCurrentTextNodeCommand } from "./rewrite-node";
import { useLoadingIndicatorStore } from "./loading-indicator";
import {
  copyAsMarkdown,
  insertContentBombsCommand,
  insertContentCommand,
  replaceContentCommand,
  replaceSelectedContentCommand,
  toggleNormalizerCommand,
} from "./text-commands";
import { SETTLE_FLUSH_MS } from "./stream-commands";

// The editor saves one second after the last change.
const AUTOSAVE_QUIET_MS = 1000;

const toastError = vi.mocked(toast.error);
const PATH = "/ws/doc.json";
const fake = useFakeNative(PATH);
let native: FakeNative;
const makeEditor = (children: unknown[], path?: string): DocumentEditor => fake.makeEditor(children, path);
const shape = (editor: DocumentEditor) => withoutUuids(editor.children);
const cursorAt = (editor: DocumentEditor, path: number[], offset: number) =>
  Transforms.select(editor, { path, offset });
const channelOf = (prefix: string, editor: DocumentEditor) => `${prefix}:${editor.id}`;
/** Emits records as the native side would, then lets one batching window pass. */
const stream = (channel: string, ...records: { event_type: string; delta?: string | null }[]) =>
  fake.stream(channel, ...records.map((record) => ({ delta: null, ...record })));
const savedTexts = () =>
  native.calls.filter((c) => c.cmd === "plugin:fs|write_text_file").map((c) => String(c.args.contents));

beforeEach(async () => {
  native = fake.native;
  useInlineMessagesStore.setState({ messages: [] });
  useSelectionStore.getState().clearSelection();
  useLoadingIndicatorStore.setState({ is_loading: false, content: "" });
  toastError.mockReset();
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
  await i18n.changeLanguage("en");
});

describe("insertContentCommand", () => {
  it("streams the answer before the prompt block, unwraps the container at the end and saves the result", async () => {
    native.answers.set("insert_content", "hold");
    const editor = makeEditor([p("intro"), p("Write a greeting")]);
    cursorAt(editor, [1, 0], 5);
    insertContentCommand(editor);
    const channel = channelOf("slate-inline-insert-events", editor);
    expect((editor.children[1] as DocumentElement).type).toBe("container");
    await vi.advanceTimersByTimeAsync(0);
    const [call] = native.commands();
    expect(call.cmd).toBe("insert_content");
    expect(call.args.nodeId).toBe((editor.children[1] as DocumentElement).uuid);
    expect(call.args.listeningEventName).toBe(channel);
    expect((call.args.messages as { content: string }[]).at(-1)?.content).toBe("Write a greeting");
    expect(native.listenerCount(channel)).toBe(1);
    await stream(channel, { event_type: "start" }, { event_type: "update", delta: "# Hi\nHello " });
    await stream(channel, { event_type: "update", delta: "there\n- a\n" }, { event_type: "end" });
    native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(shape(editor)).toEqual([
      p("intro"),
      { type: "h1", children: [{ text: "Hi" }] },
      p("Hello there"),
      { type: "ul", children: [{ type: "li", children: [p("a")] }] },
      p(""),
      p("Write a greeting"),
    ]);
    expect(editor.selection?.anchor.path).toEqual([5, 0]);
    expect(native.listenerCount(channel)).toBe(0);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_QUIET_MS);
    const saved = savedTexts().at(-1)!;
    expect(withoutUuids(JSON.parse(saved))).toEqual(shape(editor));
  });

  it("with an empty prompt shows the toast and leaves no empty paragraph before the prompt block", async () => {
    const editor = makeEditor([p("")]);
    cursorAt(editor, [0, 0], 0);
    insertContentCommand(editor);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(toastError.mock.calls.map(([text]) => text)).toEqual(["Prompt is empty"]);
    expect(shape(editor)).toEqual([p("")]);
    expect(native.commands()).toEqual([]);
    expect(native.listenerCount(channelOf("slate-inline-insert-events", editor))).toBe(0);
  });

  it.each([
    [
      "across two top-level blocks",
      (e: DocumentEditor) =>
        Transforms.select(e, { anchor: { path: [0, 0], offset: 1 }, focus: { path: [1, 0], offset: 1 } }),
    ],
    ["without a selection", () => undefined],
  ])("refuses a prompt %s with the toast and leaves the document alone", async (_name, select) => {
    const editor = makeEditor([p("one"), p("two")]);
    select(editor);
    insertContentCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    expect(toastError).toHaveBeenCalledWith("No valid prompt element node found");
    expect(shape(editor)).toEqual([p("one"), p("two")]);
    expect(native.logs(5)).toEqual([
      "[insertContentCommand] error: InsertContentInvalidNodeError: No valid prompt element node found",
    ]);
  });

  it("takes the list item or the table cell at the cursor as the prompt block", async () => {
    native.answers.set("insert_content", "hold");
    const editor = makeEditor([{ type: "ul", children: [{ type: "li", children: [{ text: "item prompt" }] }] }]);
    cursorAt(editor, [0, 0, 0], 2);
    insertContentCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    const list = editor.children[0] as DocumentElement;
    expect((list.children[0] as DocumentElement).type).toBe("container");
    expect((native.commands()[0].args.messages as { content: string }[]).at(-1)?.content).toBe("item prompt");
  });

  it("refuses a second request on the same document while one streams, in the interface language", async () => {
    native.answers.set("insert_content", "hold");
    const editor = makeEditor([p("first prompt")]);
    const other = makeEditor([p("other prompt")], "/ws/other.json");
    cursorAt(editor, [0, 0], 1);
    cursorAt(other, [0, 0], 1);
    insertContentCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    await i18n.changeLanguage("ko");
    cursorAt(editor, [1, 0], 1);
    insertContentCommand(editor);
    expect(toastError).toHaveBeenCalledWith("이미 요청이 진행 중입니다. 끝날 때까지 기다려주세요.");
    expect(editor.children.filter((n) => (n as DocumentElement).type === "container")).toHaveLength(1);
    // Another document, or another kind of request, is not held up.
    insertContentCommand(other);
    await vi.advanceTimersByTimeAsync(0);
    expect(native.commands().map((c) => c.args.listeningEventName)).toEqual([
      channelOf("slate-inline-insert-events", editor),
      channelOf("slate-inline-insert-events", other),
    ]);
    // Once the first stream has ended the next one may start.
    await stream(channelOf("slate-inline-insert-events", editor), { event_type: "end" });
    insertContentCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    expect(native.commands()).toHaveLength(3);
  });

  /** An insert asked in a one-paragraph document, its call held open and the spinner shown. */
  const startHeldInsert = async () => {
    native.answers.set("insert_content", "hold");
    const editor = makeEditor([p("prompt")]);
    cursorAt(editor, [0, 0], 1);
    insertContentCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    const channel = channelOf("slate-inline-insert-events", editor);
    useLoadingIndicatorStore.getState().setIsLoading(true);
    return { editor, channel };
  };

  it("cleans up when the call answers and no end came: no container, no listener, no spinner", async () => {
    const { editor, channel } = await startHeldInsert();
    await stream(channel, { event_type: "start" }, { event_type: "update", delta: "cut off" });
    native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(shape(editor)).toEqual([p("cut off"), p("prompt")]);
    expect(native.listenerCount(channel)).toBe(0);
    expect(useLoadingIndicatorStore.getState().is_loading).toBe(false);
  });

  it("applies the records that arrived just before the answer, end included, before cleaning up", async () => {
    const { editor, channel } = await startHeldInsert();
    native.emit(channel, { event_type: "start", delta: null });
    native.emit(channel, { event_type: "update", delta: "done\n" });
    native.emit(channel, { event_type: "end", delta: null });
    native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(shape(editor)).toEqual([p("done"), p(""), p("prompt")]);
    // A stream that ended well leaves the panel to its own timer.
    expect(useLoadingIndicatorStore.getState().is_loading).toBe(true);
  });

  it("after a rejected call ends the subscription and removes the container", async () => {
    native.answers.set("insert_content", { reject: "429 Too Many Requests" });
    const editor = makeEditor([p("prompt")]);
    cursorAt(editor, [0, 0], 1);
    insertContentCommand(editor);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(toastError.mock.calls.map(([text]) => text)).toEqual([
      "Too many requests, please try again later or upgrade your plan.",
    ]);
    expect(shape(editor)).toEqual([p("prompt")]);
    expect(native.listenerCount(channelOf("slate-inline-insert-events", editor))).toBe(0);
  });
});

describe("insertContentBombsCommand", () => {
  it("passes a missing prompt block to its caller", () => {
    const editor = makeEditor([p("x")]);
    expect(() => insertContentBombsCommand(editor)).toThrow("No valid prompt element node found");
    expect(toastError).not.toHaveBeenCalled();
  });

  it("streams expiring lines on its own channel", async () => {
    native.answers.set("insert_content_bombs", "hold");
    const editor = makeEditor([p("bombs prompt")]);
    cursorAt(editor, [0, 0], 1);
    insertContentBombsCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    const channel = channelOf("slate-inline-insert-bombs-events", editor);
    expect(native.commands()[0].args).not.toHaveProperty("nodeId");
    const now = Date.now();
    await stream(channel, { event_type: "start" }, { event_type: "update", delta: "Boom\n" }, { event_type: "end" });
    const [line] = editor.children as DocumentElement[];
    expect(leafTexts([line])).toBe("Boom");
    expect(line.expires_in).toBeGreaterThanOrEqual(now + 30000);
    expect(line.expires_in).toBeLessThanOrEqual(Date.now() + 30000);
  });
});

describe("replaceContentCommand", () => {
  const doc = () => [p("old one"), p("old two")];

  it("leaves the document alone when the service refuses (429)", async () => {
    native.answers.set("replace_content", { reject: "429 Too Many Requests" });
    const editor = makeEditor(doc());
    replaceContentCommand(editor, "shorter");
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(toastError).toHaveBeenCalledWith("Too many requests, please try again later or upgrade your plan.");
    expect(shape(editor)).toEqual(doc());
    expect(native.listenerCount(channelOf("slate-tree-replacement-events", editor))).toBe(0);
    expect((native.commands()[0].args.messages as { content: string }[]).slice(1).map((m) => m.content)).toEqual([
      "old one\n\nold two\n\n",
      "shorter",
    ]);
  });

  it("restores the document taken at start when the stream fails part-way", async () => {
    native.answers.set("replace_content", "hold");
    const editor = makeEditor(doc());
    replaceContentCommand(editor, "rewrite");
    await vi.advanceTimersByTimeAsync(0);
    const channel = channelOf("slate-tree-replacement-events", editor);
    await stream(channel, { event_type: "start" }, { event_type: "update", delta: "New half" });
    expect(shape(editor)).toEqual([p("New half")]);
    native.held.shift()!.reject("Failed to read Zorvi stream");
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(shape(editor)).toEqual(doc());
    expect(native.listenerCount(channel)).toBe(0);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_QUIET_MS);
    expect(withoutUuids(JSON.parse(savedTexts().at(-1)!))).toEqual(doc());
  });

  it("replaces the document by a finished stream", async () => {
    native.answers.set("replace_content", "hold");
    const editor = makeEditor(doc());
    replaceContentCommand(editor, "rewrite");
    await vi.advanceTimersByTimeAsync(0);
    const channel = channelOf("slate-tree-replacement-events", editor);
    await stream(
      channel,
      { event_type: "start" },
      { event_type: "update", delta: "# New\nText" },
      { event_type: "end" },
    );
    native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(shape(editor)).toEqual([{ type: "h1", children: [{ text: "New" }] }, p("Text")]);
  });

  it("reports an empty document as nothing to replace", async () => {
    const editor = makeEditor([]);
    replaceContentCommand(editor, "rewrite");
    await vi.advanceTimersByTimeAsync(0);
    expect(toastError).toHaveBeenCalledWith("No content to replace");
    expect(native.commands()).toEqual([]);
  });
});

describe("replaceSelectedContentCommand", () => {
  const ten = () => Array.from({ length: 10 }, (_, i) => p(`block ${i}`));

  it("sends the masked context window and leaves the document itself unmarked and unsaved", async () => {
    native.answers.set("replace_selected_content", "hold");
    const editor = makeEditor(ten());
    const before = editor.children;
    const anchor = { path: [5, 0], offset: 2 };
    const focus = { path: [5, 0], offset: 5 };
    replaceSelectedContentCommand(editor, anchor, focus, "fix it");
    await vi.advanceTimersByTimeAsync(0);
    const messages = native.commands()[0].args.messages as { content: string }[];
    expect(messages.at(-2)?.content).toBe(
      ["block 2", "block 3", "block 4", "bl*** 5", "block 6", "block 7", "block 8"].map((t) => `${t}\n\n`).join(""),
    );
    expect(messages.at(-1)?.content).toBe("fix it");
    expect(messages[0].content).toContain("ock");
    expect(Editor.string(editor, editor.selection!)).toBe("ock");
    const stored = useSelectionStore.getState();
    expect(Editor.string(editor, { anchor: stored.anchor!, focus: stored.focus! })).toBe("ock");
    expect(editor.children).toBe(before);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_QUIET_MS);
    expect(savedTexts()).toEqual([]);
  });

  it.each([
    ["forwards", { path: [1, 1], offset: 1 }, { path: [2, 0], offset: 2 }],
    ["backwards", { path: [2, 0], offset: 2 }, { path: [1, 1], offset: 1 }],
  ])("masks a range over marked leaves and blocks, taken %s", async (_name, anchor, focus) => {
    native.answers.set("replace_selected_content", "hold");
    const editor = makeEditor([
      p("zero"),
      { type: "p", children: [{ text: "one " }, { text: "bold", bold: true }] },
      p("two"),
    ]);
    replaceSelectedContentCommand(editor, anchor, focus, "fix");
    await vi.advanceTimersByTimeAsync(0);
    const messages = native.commands()[0].args.messages as { content: string }[];
    expect(messages.at(-2)?.content).toBe("zero\n\none **b*****\n\n**o\n\n");
    expect(messages[0].content).toContain("old\nt");
  });

  it("leaves the document untouched when writing the context fails", async () => {
    const editor = makeEditor([p("abcdef")]);
    const before = editor.children;
    serializeFailure.enabled = true;
    try {
      expect(() =>
        replaceSelectedContentCommand(editor, { path: [0, 0], offset: 1 }, { path: [0, 0], offset: 4 }, "x"),
      ).toThrow("serialiser broke");
    } finally {
      serializeFailure.enabled = false;
    }
    expect(editor.children).toBe(before);
    // The channel is free again.
    replaceSelectedContentCommand(editor, { path: [0, 0], offset: 1 }, { path: [0, 0], offset: 4 }, "x");
    await vi.advanceTimersByTimeAsync(0);
    expect(native.commands()).toHaveLength(1);
  });

  it("gives the toast for an empty instruction after restoring the selection", async () => {
    const editor = makeEditor([p("some text here")]);
    replaceSelectedContentCommand(editor, { path: [0, 0], offset: 0 }, { path: [0, 0], offset: 4 }, "");
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(toastError).toHaveBeenCalledWith("Prompt is empty");
    expect(Editor.string(editor, editor.selection!)).toBe("some");
    expect(native.listenerCount(channelOf("slate-selection-replacement-events", editor))).toBe(0);
  });

  it("writes the streamed answer in place of the selection", async () => {
    native.answers.set("replace_selected_content", "hold");
    const editor = makeEditor([p("Hello cruel world")]);
    replaceSelectedContentCommand(editor, { path: [0, 0], offset: 6 }, { path: [0, 0], offset: 11 }, "kinder");
    await vi.advanceTimersByTimeAsync(0);
    const channel = channelOf("slate-selection-replacement-events", editor);
    const errors = vi.spyOn(console, "error");
    await stream(channel, { event_type: "start" }, { event_type: "update", delta: "kind" }, { event_type: "end" });
    expect(errors).not.toHaveBeenCalled();
    expect(plainText(editor.children)).toBe("Hello kind world");
    expect(native.listenerCount(channel)).toBe(0);
  });
});

describe("small commands", () => {
  it("copies the document as Markdown and passes a clipboard failure on", async () => {
    const editor = makeEditor([{ type: "h1", children: [{ text: "T" }] }, p("x")]);
    await copyAsMarkdown(editor);
    expect(native.calls.find((c) => c.cmd === "plugin:clipboard-manager|write_text")?.args).toEqual({
      text: "# T\n\nx\n\n",
    });
    const failing = new FakeNative();
    failing.install();
    window.__ZORVI_IPC__!.invoke = async (cmd) => {
      if (cmd === "plugin:clipboard-manager|write_text") throw "clipboard unavailable";
      return null;
    };
    await expect(copyAsMarkdown(editor)).rejects.toBe("clipboard unavailable");
    native.install();
  });

  it("toggles thread mode on and off", () => {
    const editor = makeEditor([p("x")]);
    useNormalizerStore.getState().setNormalizer(null);
    toggleNormalizerCommand(editor, "thread");
    expect(useNormalizerStore.getState().active_normalizer).toBe("thread");
    toggleNormalizerCommand(editor, "thread");
    expect(useNormalizerStore.getState().active_normalizer).toBeNull();
  });
});

// Every failure of a text action: one toast, and the document (in the editor
// and in its file) as it was before the action, with nothing left listening.
// An insertion cut off part-way keeps the lines it wrote, but no empty block.
describe("failed text actions leave nothing behind", () => {
  const ORIGINAL = () => [p("intro"), p("Write a greeting"), p("the end")];
  const actions: [name: string, command: string, channel: string, run: (editor: DocumentEditor) => void][] = [
    [
      "insert",
      "insert_content",
      "slate-inline-insert-events",
      (editor) => {
        cursorAt(editor, [1, 0], 3);
        insertContentCommand(editor);
      },
    ],
    [
      "bombs",
      "insert_content_bombs",
      "slate-inline-insert-bombs-events",
      (editor) => {
        cursorAt(editor, [1, 0], 3);
        insertContentBombsCommand(editor);
      },
    ],
    [
      "selection",
      "replace_selected_content",
      "slate-selection-replacement-events",
      (editor) =>
        replaceSelectedContentCommand(editor, { path: [1, 0], offset: 0 }, { path: [1, 0], offset: 5 }, "fix"),
    ],
    [
      "document",
      "replace_content",
      "slate-tree-replacement-events",
      (editor) => replaceContentCommand(editor, "shorter"),
    ],
  ];
  // Status failures come before any record; a cut stream or a time-out after some.
  const failures: [name: string, failure: string | null, partial: boolean, toast: string][] = [
    ["no session", null, false, "The AI request failed: you are not signed in"],
    ["401", "401 Unauthorized", false, "The AI request failed: the session was refused, please sign in again"],
    ["429", "429 Too Many Requests", false, "Too many requests, please try again later or upgrade your plan."],
    [
      "500",
      "500 Internal Server Error",
      false,
      "The AI request failed: the AI service failed (500 Internal Server Error)",
    ],
    ["502", "502 Bad Gateway", false, "The AI request failed: the AI service cannot be reached"],
    [
      "unreachable",
      "Failed to send Zorvi stream request",
      false,
      "The AI request failed: the AI service cannot be reached",
    ],
    [
      "cut stream or time-out",
      "Failed to read Zorvi stream",
      true,
      "The AI request failed: the answer broke off before its end",
    ],
  ];
  const cases = actions.flatMap((action) => failures.map((failure) => ({ action, failure })));
  const blocks = (nodes: unknown[]) =>
    (nodes as DocumentElement[]).map((node) => `${node.type}:${Node.string(node as Node)}`);

  it.each(cases)(
    "$action.0 × $failure.0",
    async ({ action: [name, command, prefix, run], failure: [, failure, partial, text] }) => {
      if (failure === null) registerAccessTokenSource(async () => null);
      else native.answers.set(command, "hold");
      const editor = makeEditor(ORIGINAL());
      // An edit of the writer's first, so the file is written at all.
      Transforms.insertText(editor, "!", { at: { path: [2, 0], offset: 7 } });
      const before = blocks(editor.children);
      run(editor);
      await vi.advanceTimersByTimeAsync(0);
      const channel = channelOf(prefix, editor);
      if (partial) {
        // A line and the start of the next block have been written when the stream breaks.
        await stream(channel, { event_type: "start" }, { event_type: "update", delta: "# Half\n" });
        expect(blocks(editor.children)).not.toEqual(before);
      }
      if (failure !== null) native.held.shift()!.reject(failure);
      await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
      const kept = partial && (name === "insert" || name === "bombs");
      const expected = kept ? [before[0], "h1:Half", ...before.slice(1)] : before;
      expect(toastError.mock.calls.map(([shown]) => shown)).toEqual([text]);
      expect(blocks(editor.children)).toEqual(expected);
      expect(JSON.stringify(editor.children)).not.toContain("container");
      expect(native.listenerCount(channel)).toBe(0);
      expect(useLoadingIndicatorStore.getState().is_loading).toBe(false);
      await vi.advanceTimersByTimeAsync(AUTOSAVE_QUIET_MS);
      expect(blocks(JSON.parse(savedTexts().at(-1)!))).toEqual(expected);
      if (!kept) expect(withoutUuids(JSON.parse(savedTexts().at(-1)!))).toEqual(withoutUuids(editor.children));
    },
  );
});

// While one AI action writes into a document, every other that would change
// that document is refused (one toast, nothing sent, nothing changed); the
// same action on another document still runs.
describe("one AI write per document at a time", () => {
  const COMMANDS = {
    insert: "insert_content",
    bombs: "insert_content_bombs",
    selection: "replace_selected_content",
    document: "replace_content",
    rewrite: "rewrite_node",
    badge: "rewrite_node",
  } as const;
  type Writer = keyof typeof COMMANDS;
  const start: Record<Writer, (editor: DocumentEditor) => void> = {
    insert: (editor) => {
      cursorAt(editor, [1, 0], 2);
      insertContentCommand(editor);
    },
    bombs: (editor) => {
      cursorAt(editor, [1, 0], 2);
      insertContentBombsCommand(editor);
    },
    selection: (editor) =>
      replaceSelectedContentCommand(editor, { path: [1, 0], offset: 0 }, { path: [1, 0], offset: 3 }, "fix"),
    document: (editor) => replaceContentCommand(editor, "shorter"),
    rewrite: (editor) => {
      cursorAt(editor, [1, 0], 2);
      rewriteCurrentTextNodeCommand(editor);
    },
    badge: (editor) => generateElementContentCommand(editor, "Write", "abcd", [0], "p"),
  };
  // The rewrite needs a leaf with its uuid at the cursor.
  const doc = () => [p("intro"), { type: "p", children: [{ text: "Write a greeting", uuid: "leaf-2" }] }];
  const writers = Object.keys(COMMANDS) as Writer[];
  const pairs = writers.flatMap((first) => writers.map((second) => ({ first, second })));

  it.each(pairs)("$second is refused while $first writes", async ({ first, second }) => {
    for (const command of new Set(Object.values(COMMANDS))) native.answers.set(command, "hold");
    const editor = makeEditor(doc());
    const other = makeEditor(doc(), "/ws/other.json");
    start[first](editor);
    await vi.advanceTimersByTimeAsync(0);
    expect(native.commands().map((call) => call.cmd)).toEqual([COMMANDS[first]]);
    const during = shape(editor);
    start[second](editor);
    await vi.advanceTimersByTimeAsync(0);
    expect(toastError.mock.calls.map(([shown]) => shown)).toEqual([
      "A request is already in progress. Please wait until it finishes.",
    ]);
    expect(native.commands()).toHaveLength(1);
    expect(shape(editor)).toEqual(during);
    start[second](other);
    await vi.advanceTimersByTimeAsync(0);
    expect(native.commands().map((call) => call.cmd)).toEqual([COMMANDS[first], COMMANDS[second]]);
  });

  it("takes a new action once the one writing has ended", async () => {
    native.answers.set("insert_content", "hold");
    const editor = makeEditor(doc());
    start.insert(editor);
    await vi.advanceTimersByTimeAsync(0);
    native.held.shift()!.reject("500 Internal Server Error");
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    toastError.mockReset();
    native.answers.set("replace_content", "hold");
    start.document(editor);
    await vi.advanceTimersByTimeAsync(0);
    expect(toastError).not.toHaveBeenCalled();
    expect(native.commands().map((call) => call.cmd)).toEqual(["insert_content", "replace_content"]);
  });
});
