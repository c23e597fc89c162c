import { Editor, Element, Node, Text, Transforms } from "slate";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

import { toast } from "sonner";
import type { DocumentEditor } from "@/documents/types";
import { replaceNodeText } from "@/editor/operations";
import { saveEverythingBeforeExit, useEditorsStore } from "@/editor/registry";
import { i18n } from "@/i18n";
import { useSelectionStore } from "@/stores/selection";
import { settle } from "@/testing/documents";
import { useFakeNative } from "@/testing/fake-native";
import { useLoadingIndicatorStore } from "./loading-indicator";
import { generateElementContentCommand, rewriteCurrentTextNodeCommand } from "./rewrite-node";
import {
  insertContentBombsCommand,
  insertContentCommand,
  replaceContentCommand,
  replaceSelectedContentCommand,
} from "./text-commands";
import { SETTLE_FLUSH_MS } from "./stream-commands";

// The editor saves one second after the last change.
const AUTOSAVE_QUIET_MS = 1000;

const PATH = "/ws/doc.json";
const fake = useFakeNative(PATH);
type StreamRecord = { event_type: string; delta?: string | null };
const stream = (channel: string, ...records: StreamRecord[]) =>
  fake.stream(channel, ...records.map((record) => ({ delta: null, ...record })));

/** A document whose every node carries its uuid, as an opened document's does. */
const original = () => [
  { type: "p", uuid: "p-intro", children: [{ text: "intro", uuid: "t-intro" }] },
  { type: "p", uuid: "p-prompt", children: [{ text: "Write a greeting", uuid: "t-prompt" }] },
  { type: "p", uuid: "p-end", children: [{ text: "the end", uuid: "t-end" }] },
];

/** What no state of the undo history may hold: a container, a loading flag, a masked mark. */
function halfStates(children: readonly Node[]): string[] {
  const found: string[] = [];
  for (const [node, path] of Node.nodes({ children } as unknown as Node)) {
    if (path.length === 0) continue;
    const record = node as { type?: string; is_loading?: boolean; masked?: boolean };
    if (Element.isElement(node) && record.type === "container") found.push(`container at ${path}`);
    if (record.is_loading === true) found.push(`is_loading at ${path}`);
    if (Text.isText(node) && record.masked !== undefined) found.push(`masked at ${path}`);
  }
  return found;
}

const savedDocuments = () =>
  fake.native.calls
    .filter((c) => c.cmd === "plugin:fs|write_text_file")
    .map((c) => JSON.parse(String(c.args.contents)) as Node[]);

interface Action {
  command: string;
  channel: string;
  start: (editor: DocumentEditor) => void;
  /** The stream's batches up to its end; the last one holds "end". */
  batches: StreamRecord[][];
}

const insertion = (command: string, channel: string, run: (editor: DocumentEditor) => void): Action => ({
  command,
  channel,
  start: (editor) => {
    Transforms.select(editor, { path: [1, 0], offset: 5 });
    run(editor);
  },
  batches: [
    [{ event_type: "start" }, { event_type: "update", delta: "# Title\nSome " }],
    [{ event_type: "update", delta: "text\n" }],
    [{ event_type: "update", delta: "- item\nlast" }, { event_type: "end" }],
  ],
});

const ACTIONS: [name: string, action: Action][] = [
  ["Ctrl+M", insertion("insert_content", "slate-inline-insert-events", insertContentCommand)],
  ["Ctrl+K", insertion("insert_content_bombs", "slate-inline-insert-bombs-events", insertContentBombsCommand)],
  [
    "the selection prompt",
    {
      command: "replace_selected_content",
      channel: "slate-selection-replacement-events",
      start: (editor) =>
        replaceSelectedContentCommand(editor, { path: [1, 0], offset: 0 }, { path: [1, 0], offset: 5 }, "fix"),
      batches: [
        [{ event_type: "start" }],
        [{ event_type: "update", delta: "Draft a " }],
        [{ event_type: "update", delta: "kind" }, { event_type: "end" }],
      ],
    },
  ],
  [
    "a preset or the whole-document rewrite",
    {
      command: "replace_content",
      channel: "slate-tree-replacement-events",
      start: (editor) => replaceContentCommand(editor, "Rewrite this naturally."),
      batches: [
        [{ event_type: "start" }, { event_type: "update", delta: "# New\nfirst line" }],
        [{ event_type: "update", delta: "\nsecond line" }],
        [{ event_type: "update", delta: "\nlast line" }, { event_type: "end" }],
      ],
    },
  ],
  [
    "Ctrl+R",
    {
      command: "rewrite_node",
      channel: "slate-rewrite-text-node-events",
      start: (editor) => {
        Transforms.select(editor, { path: [1, 0], offset: 2 });
        rewriteCurrentTextNodeCommand(editor);
      },
      batches: [[{ event_type: "start" }], [{ event_type: "end", delta: "Write a warm greeting" }]],
    },
  ],
  [
    "a content badge",
    {
      command: "rewrite_node",
      channel: "generate-element-content",
      start: (editor) => generateElementContentCommand(editor, "Add a hook", "A short hook", [0], "h1"),
      batches: [[{ event_type: "start" }], [{ event_type: "end", delta: "Why greetings matter" }]],
    },
  ],
];

/** An editor of the document with one step of the writer's own already in its history. */
async function editorWithTyping(): Promise<DocumentEditor> {
  const editor = fake.makeEditor(original());
  Transforms.insertText(editor, "!", { at: { path: [2, 0], offset: 7 } });
  await settle();
  return editor;
}

beforeEach(async () => {
  useSelectionStore.getState().clearSelection();
  useLoadingIndicatorStore.setState({ is_loading: false, content: "" });
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
  await i18n.changeLanguage("en");
});

describe("an AI action is one undo step", () => {
  it.each(ACTIONS)("%s: one undo gives the document before it, one redo the whole result", async (_name, action) => {
    fake.native.answers.set(action.command, "hold");
    const editor = await editorWithTyping();
    const before = editor.children;
    const steps = editor.history.undos.length;
    action.start(editor);
    const channel = `${action.channel}:${editor.id}`;
    await vi.advanceTimersByTimeAsync(0);
    for (const batch of action.batches) await stream(channel, ...batch);
    fake.native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    const after = editor.children;
    expect(after).not.toEqual(before);
    expect(halfStates(after)).toEqual([]);
    expect(editor.history.undos).toHaveLength(steps + 1);

    editor.undo();
    expect(editor.children).toEqual(before);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_QUIET_MS);
    expect(savedDocuments().at(-1)).toEqual(before);
    editor.redo();
    expect(editor.children).toEqual(after);

    // No state on the way down the history, nor back up, is a half state.
    const down: Node[][] = [];
    while (editor.history.undos.length > 0) {
      editor.undo();
      down.push(editor.children);
    }
    expect(down.at(-1)).toEqual(original());
    const up: Node[][] = [];
    while (editor.history.redos.length > 0) {
      editor.redo();
      up.push(editor.children);
    }
    expect(up.at(-1)).toEqual(after);
    expect([...down, ...up].flatMap(halfStates)).toEqual([]);
  });

  it("keeps an accepted revision one step of its own, apart from the writer's deletion just before it", async () => {
    const editor = fake.makeEditor(original());
    Transforms.delete(editor, { at: { path: [1, 0], offset: 16 }, unit: "character", reverse: true });
    await settle();
    const before = editor.children;
    replaceNodeText(editor, "p-prompt", "Write a warm greeting");
    await settle();
    editor.undo();
    expect(editor.children).toEqual(before);
    editor.redo();
    expect(Node.string(editor.children[1])).toBe("Write a warm greeting");
  });

  it("lets a Ctrl+K line expire as a step of its own after the action's", async () => {
    fake.native.answers.set("insert_content_bombs", "hold");
    const editor = await editorWithTyping();
    const before = editor.children;
    Transforms.select(editor, { path: [1, 0], offset: 5 });
    insertContentBombsCommand(editor);
    const channel = `slate-inline-insert-bombs-events:${editor.id}`;
    await vi.advanceTimersByTimeAsync(0);
    await stream(channel, { event_type: "start" }, { event_type: "update", delta: "Hello\n" }, { event_type: "end" });
    fake.native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    const written = editor.children;
    // The line's lifetime passes, and a clean-up tick takes it away.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(Node.string(editor)).not.toContain("Hello");
    editor.undo();
    expect(editor.children).toEqual(written);
    editor.undo();
    expect(editor.children).toEqual(before);
  });
});

describe("undo while an AI action writes", () => {
  it.each(ACTIONS)("%s: takes back what was written, and the stream writes nothing more", async (_name, action) => {
    fake.native.answers.set(action.command, "hold");
    const editor = await editorWithTyping();
    const before = editor.children;
    const steps = editor.history.undos.length;
    action.start(editor);
    const channel = `${action.channel}:${editor.id}`;
    await vi.advanceTimersByTimeAsync(0);
    await stream(channel, ...action.batches[0]);
    expect(editor.children).not.toEqual(before);

    editor.undo();
    expect(editor.children).toEqual(before);
    expect(fake.native.listenerCount(channel)).toBe(0);
    for (const batch of action.batches.slice(1)) await stream(channel, ...batch);
    fake.native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS + AUTOSAVE_QUIET_MS);
    expect(editor.children).toEqual(before);
    expect(savedDocuments().flatMap(halfStates)).toEqual([]);
    expect(editor.history.undos).toHaveLength(steps);
    expect(editor.history.redos).toHaveLength(0);
    // The history below is intact: the next undo takes back the writer's own step.
    editor.undo();
    expect(editor.children).toEqual(original());
  });

  it("keeps what the writer typed meanwhile, as one step, and removes the container", async () => {
    fake.native.answers.set("insert_content", "hold");
    const editor = await editorWithTyping();
    const steps = editor.history.undos.length;
    Transforms.select(editor, { path: [1, 0], offset: 5 });
    insertContentCommand(editor);
    const channel = `slate-inline-insert-events:${editor.id}`;
    await vi.advanceTimersByTimeAsync(0);
    await stream(channel, { event_type: "start" }, { event_type: "update", delta: "# Title\nSome " });
    Transforms.insertText(editor, " here", { at: Editor.end(editor, [3]) });
    await settle();
    editor.undo();
    expect(halfStates(editor.children)).toEqual([]);
    expect(editor.children.map((node) => Node.string(node))).toEqual(["intro", "Write a greeting", "the end! here"]);
    await stream(channel, { event_type: "update", delta: "more\n" }, { event_type: "end" });
    expect(editor.children.map((node) => Node.string(node))).toEqual(["intro", "Write a greeting", "the end! here"]);
    expect(editor.history.undos).toHaveLength(steps + 1);
    editor.undo();
    expect(editor.children.map((node) => Node.string(node))).toEqual(["intro", "Write a greeting", "the end!"]);
  });

  it("refuses a new request of the stopped kind until the stopped one has settled, so its rest reaches no new handler", async () => {
    fake.native.answers.set("insert_content", "hold");
    const editor = await editorWithTyping();
    const before = editor.children;
    Transforms.select(editor, { path: [1, 0], offset: 5 });
    insertContentCommand(editor);
    const channel = `slate-inline-insert-events:${editor.id}`;
    await vi.advanceTimersByTimeAsync(0);
    await stream(channel, { event_type: "start" }, { event_type: "update", delta: "Some" });
    editor.undo();
    insertContentCommand(editor);
    expect(vi.mocked(toast.error)).toHaveBeenCalledWith(i18n.t("services.suggestions.request_in_progress"));
    expect(editor.children).toEqual(before);
    fake.native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    insertContentCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    expect((editor.children[1] as { type: string }).type).toBe("container");
    expect(fake.native.listenerCount(channel)).toBe(1);
  });

  it("does nothing on redo while the action writes", async () => {
    fake.native.answers.set("insert_content", "hold");
    const editor = await editorWithTyping();
    editor.undo();
    const undone = editor.children;
    Transforms.select(editor, { path: [1, 0], offset: 5 });
    insertContentCommand(editor);
    const channel = `slate-inline-insert-events:${editor.id}`;
    await vi.advanceTimersByTimeAsync(0);
    await stream(channel, { event_type: "start" }, { event_type: "update", delta: "Some" });
    const writing = editor.children;
    editor.redo();
    expect(editor.children).toBe(writing);
    await stream(channel, { event_type: "end" });
    editor.undo();
    expect(editor.children).toEqual(undone);
  });
});

/** The nodes without their uuids: the editor's normaliser gives new blocks theirs when they are put in. */
const withoutUuids = (nodes: readonly Node[]): unknown =>
  JSON.parse(JSON.stringify(nodes, (key, value: unknown) => (key === "uuid" ? undefined : value)));

const lastSaved = () => savedDocuments().at(-1)!;

describe("saves while an AI action writes", () => {
  // The whole-document rewrite writes over every block, the writer's new text too: its undo keeps none of it.
  const keepsTyping = (name: string) => name !== "a preset or the whole-document rewrite";

  it.each(ACTIONS)(
    "%s: the file holds what an undo would give, the writer's typing too, and then the result",
    async (name, action) => {
      fake.native.answers.set(action.command, "hold");
      useEditorsStore.setState({ editors: new Map() });
      const editor = await editorWithTyping();
      useEditorsStore.setState({ editors: new Map([[PATH, editor]]) });
      const before = editor.children;
      action.start(editor);
      const channel = `${action.channel}:${editor.id}`;
      await vi.advanceTimersByTimeAsync(0);
      await stream(channel, ...action.batches[0]);
      expect(halfStates(editor.children).length + (editor.children === before ? 0 : 1)).toBeGreaterThan(0);

      // Only the action has written: the file holds the document before it.
      await vi.advanceTimersByTimeAsync(AUTOSAVE_QUIET_MS);
      expect(lastSaved()).toEqual(before);

      // The writer types at the end meanwhile; the close saves at once.
      const last = editor.children.length - 1;
      Transforms.insertText(editor, " here", { at: Editor.end(editor, [last]) });
      await settle();
      await saveEverythingBeforeExit();
      const saved = lastSaved();
      expect(halfStates(saved)).toEqual([]);
      expect(Node.string({ children: saved } as unknown as Node).includes("the end! here")).toBe(keepsTyping(name));

      // Exactly what an undo at that moment gives (which ends the action).
      editor.undo();
      expect(withoutUuids(saved)).toEqual(withoutUuids(editor.children));
      fake.native.held.shift()!.resolve(null);
      await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS + AUTOSAVE_QUIET_MS);
    },
  );

  it.each(ACTIONS)("%s: once the stream has ended, its whole result is saved", async (_name, action) => {
    fake.native.answers.set(action.command, "hold");
    const editor = await editorWithTyping();
    action.start(editor);
    const channel = `${action.channel}:${editor.id}`;
    await vi.advanceTimersByTimeAsync(0);
    await stream(channel, ...action.batches[0]);
    Transforms.insertText(editor, " here", { at: Editor.end(editor, [editor.children.length - 1]) });
    await settle();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_QUIET_MS);
    expect(halfStates(lastSaved())).toEqual([]);
    for (const batch of action.batches.slice(1)) await stream(channel, ...batch);
    fake.native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS + AUTOSAVE_QUIET_MS);
    expect(halfStates(editor.children)).toEqual([]);
    expect(lastSaved()).toEqual(editor.children);
  });
});
