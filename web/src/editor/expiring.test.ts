import { HistoryEditor } from "slate-history";
import { Editor, Element, Transforms } from "slate";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/platform/fs", () => ({
  readTextFile: vi.fn(),
  writeTextFile: vi.fn(),
}));
vi.mock("@/lib/log", () => ({ logError: vi.fn(() => Promise.resolve()) }));

import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { logError } from "@/lib/log";
import { writeTextFile } from "@/lib/platform/fs";
import { p, settle, withoutUuids } from "@/testing/documents";
import { createEditorForFile } from "./factory";

// The clean-up timer's period, as the editor promises it.
const EXPIRED_ITEM_CLEANUP_INTERVAL_MS = 3000;

const write = vi.mocked(writeTextFile);
const NOW = Date.UTC(2026, 0, 1);
const made: DocumentEditor[] = [];

function makeEditor(children: unknown[]): DocumentEditor {
  const editor = createEditorForFile("/ws/bombs.json");
  editor.children = children as DocumentElement[];
  made.push(editor);
  return editor;
}
const expired = (text: string, ms = NOW - 1) => ({ type: "p", expires_in: ms, children: [{ text }] });
const at = (path: number[], offset: number) => ({ path, offset });
const tick = async () => {
  vi.advanceTimersByTime(EXPIRED_ITEM_CLEANUP_INTERVAL_MS);
  await settle();
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  write.mockReset();
  write.mockResolvedValue(undefined);
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
});
afterEach(() => {
  for (const editor of made.splice(0)) editor.unsubscribeSubscriptions();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("expired-line clean-up", () => {
  it("reads a document without expiring lines once, and again only after it changed", async () => {
    const editor = makeEditor([p("one"), p("two")]);
    const reads = vi.spyOn(Element, "isElement");
    // The nodes of the document that one tick looks at.
    const walksOfTick = async () => {
      const before = reads.mock.calls.length;
      await tick();
      return reads.mock.calls.length - before;
    };
    expect(await walksOfTick()).toBeGreaterThan(0);
    expect(await walksOfTick()).toBe(0);
    expect(await walksOfTick()).toBe(0);
    // A line that expires later is looked at on every tick until it is gone.
    Transforms.setNodes(editor, { expires_in: NOW + 2 * EXPIRED_ITEM_CLEANUP_INTERVAL_MS }, { at: [1] });
    await settle();
    expect(await walksOfTick()).toBeGreaterThan(0);
    expect(editor.children).toHaveLength(2);
    expect(await walksOfTick()).toBeGreaterThan(0);
    expect(withoutUuids(editor.children)).toEqual([p("one"), p("")]);
  });

  it("removes three expired lines one per tick, topmost first, each leaving an empty paragraph", async () => {
    const editor = makeEditor([
      p("keep"),
      expired("one"),
      expired("two"),
      expired("three"),
      expired("later", NOW + 60_000),
    ]);
    vi.advanceTimersByTime(EXPIRED_ITEM_CLEANUP_INTERVAL_MS - 1);
    expect(editor.children).toHaveLength(5);
    const texts = () =>
      (withoutUuids(editor.children) as DocumentElement[]).map(
        (n: DocumentElement) => (n.children[0] as { text: string }).text,
      );
    vi.advanceTimersByTime(1);
    await settle();
    expect(texts()).toEqual(["keep", "", "two", "three", "later"]);
    await tick();
    expect(texts()).toEqual(["keep", "", "", "three", "later"]);
    await tick();
    expect(texts()).toEqual(["keep", "", "", "", "later"]);
    await tick();
    expect(texts()).toEqual(["keep", "", "", "", "later"]);
    expect(withoutUuids(editor.children[1])).toEqual(p(""));
  });

  it("replaces an expired line that is a container's only child, together with the container", async () => {
    const editor = makeEditor([p("a"), { type: "container", children: [expired("x")] }, p("b")]);
    await tick();
    expect(withoutUuids(editor.children)).toEqual([p("a"), p(""), p("b")]);
  });

  it("takes the innermost of nested expired elements", async () => {
    const editor = makeEditor([{ type: "container", expires_in: NOW - 1, children: [p("a"), expired("b")] }]);
    await tick();
    expect(withoutUuids(editor.children)).toEqual([
      { type: "container", expires_in: NOW - 1, children: [p("a"), p("")] },
    ]);
  });

  it("finds, after ticks that found nothing, a line whose time has come and one an edit put deep inside a block", async () => {
    const list = { type: "ul", children: [{ type: "li", children: [{ text: "item" }] }] };
    const editor = makeEditor([p("a"), list, expired("later", NOW + 4000), p("b")]);
    await tick();
    const texts = () => (withoutUuids(editor.children) as DocumentElement[]).map((n) => n.type);
    expect(texts()).toEqual(["p", "ul", "p", "p"]);
    // The same blocks, looked at again at a later time.
    await tick();
    expect(texts()).toEqual(["p", "ul", "p", "p"]);
    expect(withoutUuids(editor.children[2])).toEqual(p(""));
    // Inside the list, in a block the ticks before have seen.
    Transforms.insertNodes(editor, { type: "li", expires_in: NOW, children: [{ text: "gone" }] } as DocumentElement, {
      at: [1, 1],
    });
    await tick();
    expect(withoutUuids(editor.children[1])).toEqual({
      type: "ul",
      children: [{ type: "li", children: [{ text: "item" }] }, p("")],
    });
    // A document that held no expiring line at all when the ticks before looked.
    const plain = makeEditor([p("x"), p("y")]);
    await tick();
    Transforms.insertNodes(plain, expired("new") as DocumentElement, { at: [1] });
    await tick();
    expect(withoutUuids(plain.children)).toEqual([p("x"), p(""), p("y")]);
  });

  it("leaves one empty paragraph when the only block expires, and leaves an empty document alone", async () => {
    const editor = makeEditor([expired("only")]);
    const empty = makeEditor([]);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await tick();
    await tick();
    expect(withoutUuids(editor.children)).toEqual([p("")]);
    expect(empty.children).toEqual([]);
    expect(error).not.toHaveBeenCalled();
  });

  it("keeps the timer running after a tick that throws", async () => {
    const editor = makeEditor([expired("a"), expired("b")]);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(Transforms, "insertNodes").mockImplementationOnce(() => {
      throw new Error("boom");
    });
    await tick();
    expect(error).toHaveBeenCalledWith("[withExpiredItemCleanup] Error in cleanup stream:", expect.any(Error));
    expect(withoutUuids(editor.children)).toEqual([expired("a"), expired("b")]);
    await tick();
    await tick();
    expect(withoutUuids(editor.children)).toEqual([p(""), p("")]);
  });

  it("is one undo step: undo brings the line back with its expiry, and the next tick removes it again", async () => {
    const editor = makeEditor([p("a"), expired("gone")]);
    await tick();
    expect(withoutUuids(editor.children)).toEqual([p("a"), p("")]);
    HistoryEditor.undo(editor);
    expect(withoutUuids(editor.children)).toEqual([p("a"), expired("gone")]);
    await tick();
    expect(withoutUuids(editor.children)).toEqual([p("a"), p("")]);
  });

  it("saves the clean-up like any other change", async () => {
    makeEditor([expired("gone")]);
    await tick();
    vi.advanceTimersByTime(1000);
    await settle();
    expect(write).toHaveBeenCalledTimes(1);
    expect(withoutUuids(JSON.parse(write.mock.calls[0][1]))).toEqual([p("")]);
  });

  it("stops for good on unsubscribeSubscriptions", async () => {
    const editor = makeEditor([expired("stays")]);
    editor.unsubscribeSubscriptions();
    editor.unsubscribeSubscriptions();
    await tick();
    await tick();
    expect(withoutUuids(editor.children)).toEqual([expired("stays")]);
    const lines = vi.mocked(console.debug).mock.calls.map((c) => c[0]);
    expect(lines).toEqual([
      "[withUnsubscribeSubscriptions] unsubscribeSubscriptions",
      "[withExpiredItemCleanup] Unsubscribing from cleanup stream.",
      "[withUnsubscribeSubscriptions] unsubscribeSubscriptions",
    ]);
  });
});

describe("keeping a line", () => {
  const later = NOW + 5_000;

  it("a collapsed cursor placed in an expiring line keeps it, through the clean-up and the autosave", async () => {
    const editor = makeEditor([p("a"), { type: "p", expires_in: later, children: [{ text: "kept" }] }]);
    Transforms.select(editor, at([1, 0], 2));
    await settle();
    expect((editor.children[1] as DocumentElement).expires_in).toBeUndefined();
    expect(console.debug).toHaveBeenCalledWith("[withSaveExpiringItem] Unsetting expiration for element at path: 1");
    vi.advanceTimersByTime(1000);
    await settle();
    expect(write).toHaveBeenCalledTimes(1);
    expect(JSON.parse(write.mock.calls[0][1])[1].expires_in).toBeUndefined();
    vi.setSystemTime(later + 1);
    await tick();
    expect(withoutUuids(editor.children[1])).toEqual(p("kept"));
  });

  it("reports a failure of the keep rule to the console and the log, and the line keeps its expiry", async () => {
    const editor = makeEditor([{ type: "p", expires_in: later, children: [{ text: "x" }] }]);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(Transforms, "unsetNodes").mockImplementationOnce(() => {
      throw new Error("refused");
    });
    Transforms.select(editor, at([0, 0], 1));
    await settle();
    expect(error).toHaveBeenCalledWith("[withSaveExpiringItem] error preserving expiration:", expect.any(Error));
    expect(logError).toHaveBeenCalledWith("[withSaveExpiringItem] error preserving expiration: refused");
    expect((editor.children[0] as DocumentElement).expires_in).toBe(later);
  });

  it("keeps the lowest expiring element around the cursor", async () => {
    const editor = makeEditor([
      { type: "container", expires_in: later, children: [{ type: "p", expires_in: later, children: [{ text: "x" }] }] },
    ]);
    Transforms.select(editor, at([0, 0, 0], 0));
    await settle();
    const container = editor.children[0] as DocumentElement;
    expect(container.expires_in).toBe(later);
    expect((container.children[0] as DocumentElement).expires_in).toBeUndefined();
  });

  it("an expanded selection inside the line keeps nothing", async () => {
    const editor = makeEditor([{ type: "p", expires_in: later, children: [{ text: "select me" }] }]);
    Transforms.select(editor, { anchor: at([0, 0], 0), focus: at([0, 0], 6) });
    await settle();
    expect((editor.children[0] as DocumentElement).expires_in).toBe(later);
    vi.setSystemTime(later + 1);
    await tick();
    expect(withoutUuids(editor.children)).toEqual([p("")]);
  });

  it("a cursor that was already inside and has not moved keeps nothing", async () => {
    const editor = makeEditor([p("typing")]);
    editor.selection = { anchor: at([0, 0], 6), focus: at([0, 0], 6) };
    Transforms.setNodes(editor, { expires_in: later }, { at: [0] });
    Editor.insertText(editor, "!");
    await settle();
    expect((editor.children[0] as DocumentElement).expires_in).toBe(later);
  });
});
