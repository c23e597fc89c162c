// A fault never blanks the window: the frame's boundary shows its message and
// reload action, and the persisted stores set aside a record that would make
// the page fail on every start.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/log", async (original) => ({
  ...(await original<typeof import("@/lib/log")>()),
  logError: vi.fn(async () => undefined),
}));
vi.mock("@/ai/agent-service", () => ({ sendAgentMessage: vi.fn(async () => undefined) }));

import { getDefaultModel, useAiSettingsStore } from "@/ai/settings";
import { useInlineMessagesStore } from "@/ai/inline-messages";
import { useMessageHistoryStore } from "@/ai/message-history";
import { ChatHistory } from "@/chat/chat-history";
import { i18n } from "@/i18n";
import { logError } from "@/lib/log";
import { RootErrorBoundary, pageReload } from "./error-boundary";

const logged = () => vi.mocked(logError).mock.calls.map(([text]) => text);

beforeEach(async () => {
  localStorage.clear();
  vi.mocked(logError).mockClear();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await i18n.changeLanguage("en");
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Broken(): never {
  throw new Error("drawing failed");
}

describe("the frame's error boundary", () => {
  it.each([
    ["en", "Something went wrong and the window could not be shown.", "Reload"],
    ["ko", "문제가 발생하여 창을 표시할 수 없습니다.", "다시 불러오기"],
  ])("shows the message and the reload action instead of an empty window (%s)", async (language, text, label) => {
    await i18n.changeLanguage(language);
    const reload = vi.spyOn(pageReload, "run").mockImplementation(() => undefined);
    render(
      <RootErrorBoundary>
        <Broken />
      </RootErrorBoundary>,
    );
    expect(screen.getByTestId("root-error").textContent).toContain(text);
    const button = screen.getByTestId("root-error-reload");
    expect(button.textContent).toBe(label);
    expect(logged().some((line) => line.startsWith("[RootErrorBoundary] Error: drawing failed"))).toBe(true);
    expect(reload).not.toHaveBeenCalled();
    fireEvent.click(button);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("shows what it holds while nothing fails", () => {
    render(
      <RootErrorBoundary>
        <p>fine</p>
      </RootErrorBoundary>,
    );
    expect(screen.getByText("fine")).toBeTruthy();
    expect(screen.queryByTestId("root-error")).toBeNull();
  });
});

const record = (state: unknown) => JSON.stringify({ state, version: 0 });

const stores = {
  chat: {
    key: "message-history-storage",
    rehydrate: () => useMessageHistoryStore.persist.rehydrate(),
    reset: () => useMessageHistoryStore.setState({ messages: [] }),
    value: () => useMessageHistoryStore.getState().messages,
    initial: [],
    good: record({ messages: [{ content: "hi", role: "user" }] }),
    goodValue: [{ content: "hi", role: "user" }],
  },
  inline: {
    key: "inline-messages-storage",
    rehydrate: () => useInlineMessagesStore.persist.rehydrate(),
    reset: () => useInlineMessagesStore.setState({ messages: [] }),
    value: () => useInlineMessagesStore.getState().messages,
    initial: [],
    good: record({ messages: [{ content: "hi", role: "user" }] }),
    goodValue: [{ content: "hi", role: "user" }],
  },
  settings: {
    key: "ai-settings-storage",
    rehydrate: () => useAiSettingsStore.persist.rehydrate(),
    reset: () => useAiSettingsStore.setState({ selected_model: getDefaultModel() }),
    value: () => useAiSettingsStore.getState().selected_model,
    initial: getDefaultModel(),
    good: record({ selected_model: "o4-mini" }),
    goodValue: "o4-mini",
  },
} as const;

const badRecords: [store: keyof typeof stores, name: string, text: string][] = [
  ["chat", "messages of no list", record({ messages: "hi" })],
  ["chat", "an item that is null", record({ messages: [null] })],
  ["chat", "an item that is a number", record({ messages: [{ content: "ok", role: "user" }, 7] })],
  ["chat", "a message whose content is an object", record({ messages: [{ content: { a: 1 }, role: "user" }] })],
  ["chat", "a message of an unknown role", record({ messages: [{ content: "x", role: "robot" }] })],
  ["chat", "a call without its id", record({ messages: [{ type: "function_call", name: "x", loading: false }] })],
  [
    "chat",
    "an output whose text is a number",
    record({ messages: [{ type: "function_call_output", call_id: "c", output: 1 }] }),
  ],
  ["chat", "a state of null", record(null)],
  ["inline", "messages of no list", record({ messages: {} })],
  ["inline", "an entry whose content is a number", record({ messages: [{ content: 1, role: "user" }] })],
  ["inline", "an entry that is a string", record({ messages: ["x"] })],
  ["settings", "a state that is a string", record("gpt-4.1")],
  ["settings", "a state that is a list", record(["gpt-4.1"])],
  ["settings", "a state of null", record(null)],
];

describe("a stored record that would make the page fail", () => {
  it.each(badRecords)("%s: %s is set aside, logged once and removed", async (name, _case, text) => {
    const store = stores[name];
    store.reset();
    localStorage.setItem(store.key, text);
    await store.rehydrate();
    expect(store.value()).toEqual(store.initial);
    expect(logged().filter((line) => line.includes(text))).toHaveLength(1);
    // Set aside for good: the next start meets the initial state, and logs nothing more.
    expect(localStorage.getItem(store.key)).toBeNull();
    await store.rehydrate();
    expect(store.value()).toEqual(store.initial);
    expect(logged().filter((line) => line.includes(text))).toHaveLength(1);
    if (name === "chat") {
      // The chat opens on it without a fault.
      render(<ChatHistory />);
      expect(screen.getByTestId("chat-history-list")).toBeTruthy();
    }
  });

  it.each(Object.entries(stores))("%s: a usable record is loaded and nothing is logged", async (_name, store) => {
    store.reset();
    localStorage.setItem(store.key, store.good);
    await act(() => store.rehydrate());
    expect(store.value()).toEqual(store.goodValue);
    expect(logged()).toEqual([]);
  });
});
