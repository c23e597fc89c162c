import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.mock("@/lib/log", async (original) => ({
  ...(await original<typeof import("@/lib/log")>()),
  logDebug: vi.fn(async () => undefined),
  logError: vi.fn(async () => undefined),
}));
vi.mock("@/lib/platform/clipboard", () => ({ writeText: vi.fn(async () => undefined) }));
vi.mock("@/ai/agent-service", () => ({ sendAgentMessage: vi.fn(async () => undefined) }));
vi.mock("./ai-commands", async (original) => ({
  ...(await original<typeof import("./ai-commands")>()),
  replaceContentCommand: vi.fn(),
}));

import { toast } from "sonner";
import { sendAgentMessage } from "@/ai/agent-service";
import { translationEn, translationKo } from "@/i18n";
import { i18n } from "@/i18n";
import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { createEditorForFile } from "@/editor/factory";
import { writeText } from "@/lib/platform/clipboard";
import { replaceContentCommand } from "./ai-commands";
import { CommandMenu, PROMPT_TEMPLATES, isOpenMenuKey } from "./command-menu";

const made: DocumentEditor[] = [];
function makeEditor(text: string, path: string): DocumentEditor {
  const editor = createEditorForFile(path);
  editor.children = [{ type: "p", children: [{ text }] }] as DocumentElement[];
  made.push(editor);
  return editor;
}
const lookup = (table: object, key: string): unknown =>
  key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], table);
const press = (init: KeyboardEventInit) => act(() => void fireEvent.keyDown(document.body, init));
const input = () => screen.getByPlaceholderText(i18n.t("components.command_menu.placeholder")) as HTMLInputElement;
const flush = () => act(async () => await new Promise((resolve) => setTimeout(resolve, 0)));

beforeAll(() => {
  // What the palette's list needs from a browser and jsdom leaves out.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => undefined;
});
beforeEach(async () => {
  vi.mocked(replaceContentCommand).mockReset();
  vi.mocked(sendAgentMessage).mockReset().mockResolvedValue(undefined);
  vi.mocked(toast.error).mockReset();
  vi.mocked(toast.success).mockReset();
  vi.mocked(writeText).mockReset().mockResolvedValue(undefined);
  await i18n.changeLanguage("en");
});
afterEach(() => {
  cleanup();
  for (const editor of made.splice(0)) editor.unsubscribeSubscriptions();
});

describe("rewrite presets", () => {
  it("are the 35 presets in menu order, with a label and an instruction in both languages", () => {
    expect(PROMPT_TEMPLATES).toHaveLength(35);
    expect(PROMPT_TEMPLATES[0]).toEqual({
      label_key: "prompts.rewrite_naturally.label",
      instruction_key: "prompts.rewrite_naturally.instruction",
    });
    expect(PROMPT_TEMPLATES[34].label_key).toBe("prompts.apology_letter.label");
    for (const table of [translationEn, translationKo]) {
      const labels = PROMPT_TEMPLATES.map(({ label_key }) => lookup(table, label_key));
      const instructions = PROMPT_TEMPLATES.map(({ instruction_key }) => lookup(table, instruction_key));
      for (const text of [...labels, ...instructions]) expect(typeof text === "string" && text.length > 0).toBe(true);
      // The palette tells items apart by their label.
      expect(new Set(labels).size).toBe(35);
    }
  });
});

describe("opening key", () => {
  it.each([
    { name: "Ctrl+p", init: { key: "p", ctrlKey: true }, opens: true },
    { name: "Cmd+p", init: { key: "p", metaKey: true }, opens: true },
    { name: "Shift+Ctrl+P", init: { key: "P", ctrlKey: true, shiftKey: true }, opens: false },
    { name: "p alone", init: { key: "p" }, opens: false },
    { name: "Ctrl+o", init: { key: "o", ctrlKey: true }, opens: false },
  ])("$name opens the menu: $opens", ({ init, opens }) => {
    expect(isOpenMenuKey({ ctrlKey: false, metaKey: false, ...init })).toBe(opens);
    render(<CommandMenu editor={makeEditor("x", "/ws/a.json")} />);
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    act(() => void document.body.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(opens);
    expect(screen.queryByTestId("command-menu-list") !== null).toBe(opens);
  });

  it("stops listening once unmounted", () => {
    const { unmount } = render(<CommandMenu editor={makeEditor("x", "/ws/a.json")} />);
    unmount();
    const event = new KeyboardEvent("keydown", { key: "p", ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe("CommandMenu", () => {
  it("a Korean preset rewrites the document shown now with the Korean instruction and closes", async () => {
    await i18n.changeLanguage("ko");
    const first = makeEditor("one", "/ws/a.json");
    const second = makeEditor("two", "/ws/b.json");
    const { rerender } = render(<CommandMenu editor={first} />);
    rerender(<CommandMenu editor={second} />);
    press({ key: "p", ctrlKey: true });
    expect(screen.getByText("다시 쓰기")).toBeTruthy();
    fireEvent.click(screen.getByTestId("prompts.rewrite_naturally.label"));
    expect(replaceContentCommand).toHaveBeenCalledWith(second, translationKo.prompts.rewrite_naturally.instruction);
    expect(screen.queryByTestId("command-menu-list")).toBeNull();
  });

  it("copies the document as Markdown and shows the toast only after the write succeeded", async () => {
    let finish!: () => void;
    vi.mocked(writeText).mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<CommandMenu editor={makeEditor("Hello **there**", "/ws/a.json")} />);
    press({ key: "p", ctrlKey: true });
    fireEvent.click(screen.getByTestId("copy-markdown-button"));
    expect(screen.queryByTestId("command-menu-list")).toBeNull();
    expect(vi.mocked(writeText).mock.calls[0][0].trim()).toBe("Hello **there**");
    await flush();
    expect(toast.success).not.toHaveBeenCalled();
    await act(async () => finish());
    expect(toast.success).toHaveBeenCalledWith("Copied to clipboard.");
  });

  it("shows an error toast, not the success one, when the clipboard write fails", async () => {
    vi.mocked(writeText).mockRejectedValue(new Error("no clipboard"));
    render(<CommandMenu editor={makeEditor("x", "/ws/a.json")} />);
    press({ key: "p", ctrlKey: true });
    fireEvent.click(screen.getByTestId("copy-markdown-button"));
    await flush();
    expect(toast.success).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith("Failed to copy to clipboard.");
  });

  it("filters by the label text, shows the no-results text, and keeps the filter across closing", async () => {
    render(<CommandMenu editor={makeEditor("x", "/ws/a.json")} />);
    press({ key: "p", ctrlKey: true });
    fireEvent.change(input(), { target: { value: "Slack" } });
    await flush();
    const shown = () => screen.queryAllByRole("option").map((item) => item.getAttribute("data-testid"));
    expect(shown().length).toBeGreaterThan(0);
    expect(shown().every((id) => id?.startsWith("prompts.slack_"))).toBe(true);
    fireEvent.change(input(), { target: { value: "zzzz nothing" } });
    await flush();
    expect(shown()).toEqual([]);
    expect(screen.getByText("No results found.")).toBeTruthy();
    fireEvent.keyDown(input(), { key: "Escape" });
    await flush();
    expect(screen.queryByTestId("command-menu-list")).toBeNull();
    press({ key: "p", ctrlKey: true });
    expect(input().value).toBe("zzzz nothing");
    expect(screen.getByText("No results found.")).toBeTruthy();
  });

  it.each([
    { name: "Ctrl+Enter", init: { key: "Enter", ctrlKey: true }, sends: true },
    { name: "Cmd+Enter", init: { key: "Enter", metaKey: true }, sends: true },
    { name: "Ctrl+Enter while composing", init: { key: "Enter", ctrlKey: true, isComposing: true }, sends: false },
  ])("$name sends the raw line (sends: $sends) instead of choosing the highlighted item", async ({ init, sends }) => {
    render(<CommandMenu editor={makeEditor("x", "/ws/a.json")} />);
    press({ key: "p", ctrlKey: true });
    fireEvent.change(input(), { target: { value: "  Rewrite naturally" } });
    await flush();
    fireEvent.keyDown(input(), init);
    await flush();
    expect(replaceContentCommand).not.toHaveBeenCalled();
    expect(screen.queryByTestId("command-menu-list") === null).toBe(sends);
    // The line goes as typed, blanks included.
    expect(vi.mocked(sendAgentMessage).mock.calls).toEqual(
      sends ? [[{ content: "  Rewrite naturally", role: "user" }]] : [],
    );
    expect(toast.error).not.toHaveBeenCalled();
    if (sends) {
      press({ key: "p", ctrlKey: true });
      expect(input().value).toBe("");
    }
  });

  it.each([
    { failure: "429 Too Many Requests", toastText: "Too many requests, please try again later or upgrade your plan." },
    { failure: "Failed to get main window", toastText: "The message could not be sent: Failed to get main window" },
  ])("an empty line still goes to the agent; a refusal ($failure) shows a toast", async ({ failure, toastText }) => {
    vi.mocked(sendAgentMessage).mockRejectedValue(failure);
    render(<CommandMenu editor={makeEditor("x", "/ws/a.json")} />);
    press({ key: "p", ctrlKey: true });
    fireEvent.keyDown(input(), { key: "Enter", ctrlKey: true });
    await flush();
    expect(vi.mocked(sendAgentMessage).mock.calls).toEqual([[{ content: "", role: "user" }]]);
    expect(vi.mocked(toast.error).mock.calls.map(([text]) => text)).toEqual([toastText]);
  });

  it("Enter alone chooses the highlighted item", async () => {
    render(<CommandMenu editor={makeEditor("x", "/ws/a.json")} />);
    press({ key: "p", ctrlKey: true });
    fireEvent.change(input(), { target: { value: "Rewrite naturally" } });
    await flush();
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(replaceContentCommand).toHaveBeenCalledWith(
      expect.anything(),
      translationEn.prompts.rewrite_naturally.instruction,
    );
  });
});
