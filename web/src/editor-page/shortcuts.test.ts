import { Editor, Transforms } from "slate";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/platform/fs", () => ({ readTextFile: vi.fn(), writeTextFile: vi.fn(async () => undefined) }));
vi.mock("@/lib/log", async (original) =>
  (await import("@/testing/log-mock")).quietLog(await original<typeof import("@/lib/log")>()),
);
vi.mock("sonner", () => ({ toast: { error: vi.fn() } }));
vi.mock("./ai-commands", () => ({
  insertContentCommand: vi.fn(),
  insertContentBombsCommand: vi.fn(),
  rewriteCurrentTextNodeCommand: vi.fn(),
  reviseContentCommand: vi.fn(),
}));

import { toast } from "sonner";
import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { createEditorForFile } from "@/editor/factory";
import { logError } from "@/lib/log";
import { rewriteCurrentTextNodeCommand } from "./ai-commands";
import {
  changesText,
  createShortcutDispatcher,
  makeShortcutKeyDown,
  matchShortcut,
  SHORTCUTS,
  type ShortcutAction,
  type ShortcutDispatcher,
} from "./shortcuts";

// The quiet time after the last shortcut press, as the editor promises it.
const SHORTCUT_DEBOUNCE_MS = 600;

const key = (init: KeyboardEventInit & { keyCode: number }) => {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  // jsdom leaves the legacy codes at 0; the hotkeys match by code.
  Object.defineProperty(event, "keyCode", { value: init.keyCode });
  Object.defineProperty(event, "which", { value: init.keyCode });
  return event;
};

describe("hotkey table", () => {
  it("lists the twelve shortcuts in order", () => {
    expect([...SHORTCUTS.keys()]).toEqual([
      "mod+b",
      "mod+i",
      "mod+m",
      "mod+k",
      "shift+tab",
      "mod+r",
      "mod+shift+r",
      "mod+1",
      "mod+2",
      "mod+3",
      "mod+7",
      "mod+8",
    ]);
  });

  const cases: Array<[string, KeyboardEventInit & { keyCode: number }, ShortcutAction | null]> = [
    ["Ctrl+B", { key: "b", keyCode: 66, ctrlKey: true }, "toggle_bold"],
    ["Ctrl+I", { key: "i", keyCode: 73, ctrlKey: true }, "toggle_italic"],
    ["Ctrl+M", { key: "m", keyCode: 77, ctrlKey: true }, "insert_content"],
    ["Ctrl+K", { key: "k", keyCode: 75, ctrlKey: true }, "insert_content_bombs"],
    ["Shift+Tab", { key: "Tab", keyCode: 9, shiftKey: true }, "clear_formatting"],
    ["Tab", { key: "Tab", keyCode: 9 }, null],
    ["Ctrl+R", { key: "r", keyCode: 82, ctrlKey: true }, "rewrite_current_text_node"],
    ["Ctrl+Shift+R", { key: "R", keyCode: 82, ctrlKey: true, shiftKey: true }, "revise_content"],
    ["Ctrl+Alt+R", { key: "r", keyCode: 82, ctrlKey: true, altKey: true }, null],
    ["Ctrl+1 on the main row", { key: "1", code: "Digit1", keyCode: 49, ctrlKey: true }, "toggle_heading_one"],
    ["Ctrl+1 on the number pad", { key: "1", code: "Numpad1", keyCode: 97, ctrlKey: true }, null],
    ["Ctrl+Shift+1", { key: "!", keyCode: 49, ctrlKey: true, shiftKey: true }, null],
    ["Ctrl+2", { key: "2", keyCode: 50, ctrlKey: true }, "toggle_heading_two"],
    ["Ctrl+3", { key: "3", keyCode: 51, ctrlKey: true }, "toggle_heading_three"],
    ["Ctrl+7", { key: "7", keyCode: 55, ctrlKey: true }, "toggle_unordered_list"],
    ["Ctrl+8", { key: "8", keyCode: 56, ctrlKey: true }, "toggle_ordered_list"],
    ["B alone", { key: "b", keyCode: 66 }, null],
  ];
  it.each(cases)("%s", (_name, init, action) => {
    expect(matchShortcut(key(init))).toBe(action);
  });
});

describe("key handler", () => {
  const reactEvent = (native: KeyboardEvent) => ({
    nativeEvent: native,
    preventDefault: () => native.preventDefault(),
  });

  const fakeDispatcher = () =>
    Object.assign(vi.fn(), { flush: vi.fn(), cancel: vi.fn() }) as ShortcutDispatcher & {
      flush: ReturnType<typeof vi.fn>;
    };

  it("prevents the default of a shortcut key and hands its action to the dispatcher", () => {
    const dispatch = fakeDispatcher();
    const native = key({ key: "r", keyCode: 82, ctrlKey: true });
    makeShortcutKeyDown(dispatch)(reactEvent(native) as never);
    expect(native.defaultPrevented).toBe(true);
    expect(dispatch).toHaveBeenCalledWith("rewrite_current_text_node");
  });

  it("leaves other keys, and every key of an input method's composition, to the framework", () => {
    const dispatch = fakeDispatcher();
    const events = [
      key({ key: "a", keyCode: 65 }),
      key({ key: "b", keyCode: 229, ctrlKey: true }),
      key({ key: "b", keyCode: 66, ctrlKey: true, isComposing: true }),
      key({ key: "Enter", keyCode: 229, isComposing: true }),
    ];
    for (const native of events) makeShortcutKeyDown(dispatch)(reactEvent(native) as never);
    expect(dispatch).not.toHaveBeenCalled();
    expect(events.some((e) => e.defaultPrevented)).toBe(false);
  });

  const textKeys: Array<[string, KeyboardEventInit & { keyCode: number }, boolean]> = [
    ["a letter", { key: "a", keyCode: 65 }, true],
    ["a capital (Shift held)", { key: "A", keyCode: 65, shiftKey: true }, true],
    ["a space", { key: " ", keyCode: 32 }, true],
    ["a Hangul syllable", { key: "한", keyCode: 0 }, true],
    ["Enter", { key: "Enter", keyCode: 13 }, true],
    ["Shift+Enter", { key: "Enter", keyCode: 13, shiftKey: true }, true],
    ["Backspace", { key: "Backspace", keyCode: 8 }, true],
    ["Delete", { key: "Delete", keyCode: 46 }, true],
    ["Tab", { key: "Tab", keyCode: 9 }, true],
    ["Shift alone", { key: "Shift", keyCode: 16, shiftKey: true }, false],
    ["Control alone", { key: "Control", keyCode: 17, ctrlKey: true }, false],
    ["an arrow", { key: "ArrowLeft", keyCode: 37 }, false],
    ["Ctrl+A", { key: "a", keyCode: 65, ctrlKey: true }, false],
    ["a key of a composition", { key: "Process", keyCode: 229 }, false],
  ];
  it.each(textKeys)("%s runs the waiting action first: %s", (_name, init, flushes) => {
    const dispatch = fakeDispatcher();
    const native = key(init);
    makeShortcutKeyDown(dispatch)(reactEvent(native) as never);
    expect(dispatch.flush).toHaveBeenCalledTimes(flushes ? 1 : 0);
    expect(dispatch).not.toHaveBeenCalled();
    expect(native.defaultPrevented).toBe(false);
  });

  it("a shortcut key restarts the wait rather than running the waiting action", () => {
    const dispatch = fakeDispatcher();
    makeShortcutKeyDown(dispatch)(reactEvent(key({ key: "Tab", keyCode: 9, shiftKey: true })) as never);
    expect(dispatch).toHaveBeenCalledWith("clear_formatting");
    expect(dispatch.flush).not.toHaveBeenCalled();
    expect(changesText(key({ key: "Tab", keyCode: 9, shiftKey: true }))).toBe(true);
  });
});

describe("debounced dispatch", () => {
  let editor: DocumentEditor;
  beforeEach(() => {
    vi.useFakeTimers();
    editor = createEditorForFile("/ws/a.json");
    editor.children = [{ type: "p", children: [{ text: "hello world" }] }] as DocumentElement[];
    Transforms.select(editor, Editor.range(editor, [0]));
    vi.mocked(logError).mockClear();
    vi.mocked(toast.error).mockClear();
  });
  afterEach(() => {
    editor.unsubscribeSubscriptions();
    vi.useRealTimers();
  });
  const marks = () => {
    const all = (Editor.marks(editor) ?? {}) as Record<string, unknown>;
    return Object.fromEntries(Object.entries(all).filter(([k]) => k === "bold" || k === "italic"));
  };

  it("runs only the last of a burst, once, 600 ms after the last press", () => {
    const dispatch = createShortcutDispatcher(editor);
    dispatch("toggle_bold");
    vi.advanceTimersByTime(SHORTCUT_DEBOUNCE_MS - 100);
    dispatch("toggle_italic");
    vi.advanceTimersByTime(SHORTCUT_DEBOUNCE_MS - 1);
    expect(marks()).toEqual({});
    vi.advanceTimersByTime(1);
    expect(marks()).toEqual({ italic: true });
    vi.advanceTimersByTime(5 * SHORTCUT_DEBOUNCE_MS);
    expect(marks()).toEqual({ italic: true });
  });

  it("runs the waiting action at once on flush, only the last of a burst, and never again later", () => {
    const dispatch = createShortcutDispatcher(editor);
    dispatch.flush();
    expect(marks()).toEqual({});
    dispatch("toggle_bold");
    dispatch("toggle_italic");
    vi.advanceTimersByTime(100);
    dispatch.flush();
    expect(marks()).toEqual({ italic: true });
    dispatch.flush();
    vi.advanceTimersByTime(5 * SHORTCUT_DEBOUNCE_MS);
    expect(marks()).toEqual({ italic: true });
  });

  it("acts on the selection of the moment it runs", () => {
    editor.children = [
      { type: "p", children: [{ text: "one" }] },
      { type: "p", children: [{ text: "two" }] },
    ] as DocumentElement[];
    Transforms.select(editor, Editor.range(editor, [0]));
    const dispatch = createShortcutDispatcher(editor);
    dispatch("toggle_heading_one");
    Transforms.select(editor, Editor.range(editor, [1]));
    vi.advanceTimersByTime(SHORTCUT_DEBOUNCE_MS);
    expect(editor.children.map((n) => (n as DocumentElement).type)).toEqual(["p", "h1"]);
  });

  it("logs the name and message of a thrown error and shows its message as a toast", () => {
    vi.mocked(rewriteCurrentTextNodeCommand).mockImplementationOnce(() => {
      throw new Error("Text node has no UUID");
    });
    createShortcutDispatcher(editor)("rewrite_current_text_node");
    vi.advanceTimersByTime(SHORTCUT_DEBOUNCE_MS);
    expect(vi.mocked(logError).mock.calls[0][0]).toContain('{"name":"Error","message":"Text node has no UUID"}');
    expect(toast.error).toHaveBeenCalledWith("Text node has no UUID");
  });

  it("shows the general failure text for a thrown value that is no error", () => {
    vi.mocked(rewriteCurrentTextNodeCommand).mockImplementationOnce(() => {
      throw "boom";
    });
    createShortcutDispatcher(editor)("rewrite_current_text_node");
    vi.advanceTimersByTime(SHORTCUT_DEBOUNCE_MS);
    expect(vi.mocked(logError).mock.calls[0][0]).toContain('"boom"');
    expect(toast.error).toHaveBeenCalledWith("Something went wrong. Please try again.");
  });

  it("runs an action whose command is not there yet without a failure", () => {
    for (const action of ["insert_content", "insert_content_bombs", "revise_content"] as const) {
      createShortcutDispatcher(editor)(action);
      vi.advanceTimersByTime(SHORTCUT_DEBOUNCE_MS);
    }
    expect(toast.error).not.toHaveBeenCalled();
  });
});
