import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.mock("@/ai/agent-service", () => ({ sendAgentMessage: vi.fn(async () => undefined) }));
vi.mock("@/ai/function-calls", () => ({ executeFunctionCall: vi.fn(async () => undefined) }));

import { toast } from "sonner";
import { NoAccessTokenError } from "@/ai/access-token";
import { sendAgentMessage } from "@/ai/agent-service";
import { executeFunctionCall } from "@/ai/function-calls";
import { useMessageHistoryStore, type ChatItem } from "@/ai/message-history";
import { i18n } from "@/i18n";
import { ChatHistory } from "./chat-history";
import { ChatSheet } from "./chat-sheet";
import { getCardDescription } from "./function-calling-item";

const flush = () => act(async () => await new Promise((resolve) => setTimeout(resolve, 0)));
const input = () => screen.getByTestId("chat-input") as HTMLTextAreaElement;
const sent = () => vi.mocked(sendAgentMessage).mock.calls.map(([item]) => item);

beforeEach(async () => {
  localStorage.clear();
  useMessageHistoryStore.setState({ messages: [] });
  vi.mocked(sendAgentMessage).mockReset().mockResolvedValue(undefined);
  vi.mocked(executeFunctionCall).mockReset().mockResolvedValue(undefined);
  vi.mocked(toast.error).mockReset();
  await i18n.changeLanguage("en");
});
afterEach(() => cleanup());

describe("card texts", () => {
  const cases: { name: string; args: Record<string, unknown>; en: string; ko: string }[] = [
    { name: "replace_text", args: { comment: "Shorter", text: "x" }, en: "Shorter", ko: "Shorter" },
    { name: "add_question", args: { question: "Why?" }, en: "Why?", ko: "Why?" },
    { name: "add_content", args: { content: "More" }, en: "More", ko: "More" },
    { name: "list_file_tree", args: {}, en: "List file tree", ko: "파일 목록 조회" },
    { name: "create_file", args: { file_name: "plan" }, en: "Create file: plan", ko: "파일 생성 plan" },
    {
      name: "read_file",
      args: { file_path: "notes/a.json" },
      en: "Read file: notes/a.json",
      ko: "파일 읽기 notes/a.json",
    },
    { name: "remove_text", args: { node_id: "n1" }, en: "Unknown function", ko: "Unknown function" },
    // While loading the arguments are empty: no name, no text.
    { name: "create_file", args: {}, en: "Create file: ", ko: "파일 생성 " },
    { name: "replace_text", args: {}, en: "", ko: "" },
    { name: "read_file", args: { file_path: 7 }, en: "Read file: ", ko: "파일 읽기 " },
  ];
  it.each(cases)("$name with $args while loading", async ({ name, args, en, ko }) => {
    expect(getCardDescription(i18n.t, name, args, true)).toBe(en);
    await i18n.changeLanguage("ko");
    expect(getCardDescription(i18n.t, name, args, true)).toBe(ko);
  });
});

describe("ChatHistory", () => {
  it("shows messages and cards in order, not outputs; a card spins while loading and, once done, runs its tool on every click", async () => {
    const items: ChatItem[] = [
      { content: "Read my notes", role: "user" },
      {
        type: "function_call",
        call_id: "c1",
        name: "read_file",
        arguments: { file_path: "notes.json" },
        loading: false,
      },
      { type: "function_call_output", call_id: "c1", output: "SECRET OUTPUT" },
      { content: "Line one\nLine two", role: "assistant", item_id: "i1" },
      { type: "function_call", call_id: "c2", name: "create_file", arguments: {}, loading: true },
    ];
    useMessageHistoryStore.setState({ messages: items });
    render(<ChatHistory />);
    const list = screen.getByTestId("chat-history-list");
    expect([...list.querySelectorAll("[data-testid]")].map((el) => el.getAttribute("data-testid"))).toEqual([
      "chat-message-user",
      "function-calling-item",
      "function-calling-card",
      "chat-message-assistant",
      "function-calling-item",
      "function-calling-card",
      "function-calling-spinner",
    ]);
    expect(list.textContent).not.toContain("SECRET OUTPUT");
    expect(screen.getByTestId("chat-message-assistant").textContent).toBe("Line one\nLine two");
    const [card] = screen.getAllByTestId("function-calling-card");
    expect(card.textContent).toBe("Read file: notes.json");
    fireEvent.click(card);
    fireEvent.click(card);
    expect(vi.mocked(executeFunctionCall).mock.calls).toEqual([
      ["read_file", { file_path: "notes.json" }, "c1"],
      ["read_file", { file_path: "notes.json" }, "c1"],
    ]);
    // The loading card runs nothing; once its call is done, the click runs it with its arguments.
    const loadingCard = screen.getAllByTestId("function-calling-card")[1];
    fireEvent.click(loadingCard);
    expect(vi.mocked(executeFunctionCall)).toHaveBeenCalledTimes(2);
    const done = { relative_folder_path: "", file_name: "week", instruction: "# Week" };
    useMessageHistoryStore.getState().updateFunctionCallArguments("c2", done);
    fireEvent.click(loadingCard);
    expect(vi.mocked(executeFunctionCall).mock.calls.at(-1)).toEqual(["create_file", done, "c2"]);
  });

  it.each([
    { key: { key: "Enter" }, typed: "  Plan my week \n", sends: ["Plan my week"], kept: "" },
    { key: { key: "Enter", shiftKey: true }, typed: "line", sends: [], kept: "line" },
    { key: { key: "Enter", isComposing: true }, typed: "한글", sends: [], kept: "한글" },
    { key: { key: "Enter", keyCode: 229 }, typed: "한글", sends: [], kept: "한글" },
    { key: { key: "Enter" }, typed: "   ", sends: [], kept: "   " },
    { key: { key: "a" }, typed: "abc", sends: [], kept: "abc" },
  ])("key $key on $typed sends $sends", async ({ key, typed, sends, kept }) => {
    render(<ChatHistory />);
    fireEvent.change(input(), { target: { value: typed } });
    const notPrevented = fireEvent.keyDown(input(), key);
    await flush();
    expect(sent()).toEqual(sends.map((content) => ({ content, role: "user" })));
    expect(input().value).toBe(kept);
    // Enter without Shift never breaks the line; Shift+Enter and composition keep the default.
    expect(notPrevented).toBe(
      !(key.key === "Enter" && !key.shiftKey && !("isComposing" in key) && !("keyCode" in key)),
    );
  });

  it("the send button sends the trimmed text; the clear button empties the history", async () => {
    useMessageHistoryStore.setState({ messages: [{ content: "old", role: "user" }] });
    render(<ChatHistory />);
    fireEvent.change(input(), { target: { value: " hello " } });
    fireEvent.click(screen.getByTestId("chat-send"));
    await flush();
    expect(sent()).toEqual([{ content: "hello", role: "user" }]);
    fireEvent.click(screen.getByTestId("chat-clear"));
    expect(useMessageHistoryStore.getState().messages).toEqual([]);
    expect(screen.queryByTestId("chat-message-user")).toBeNull();
  });

  it.each([
    {
      failure: "429 Too Many Requests",
      text: "Too many requests, please try again later or upgrade your plan.",
      restored: "",
    },
    {
      failure: new NoAccessTokenError(),
      text: "The message could not be sent: you are not signed in",
      restored: "hello",
    },
    {
      failure: "502 Bad Gateway",
      text: "The message could not be sent: the AI service cannot be reached",
      restored: "",
    },
  ])(
    "a failed send ($text) shows a toast; text never added goes back to the input",
    async ({ failure, text, restored }) => {
      vi.mocked(sendAgentMessage).mockRejectedValue(failure);
      render(<ChatHistory />);
      fireEvent.change(input(), { target: { value: "hello" } });
      fireEvent.keyDown(input(), { key: "Enter" });
      await flush();
      expect(vi.mocked(toast.error).mock.calls.map(([shown]) => shown)).toEqual([text]);
      expect(input().value).toBe(restored);
    },
  );

  it("a failed tool step shows the file error's toast", async () => {
    const { OutsideWorkspaceError } = await import("@/workspace/errors");
    vi.mocked(executeFunctionCall).mockRejectedValue(new OutsideWorkspaceError("/x"));
    useMessageHistoryStore.setState({
      messages: [
        { type: "function_call", call_id: "c1", name: "create_file", arguments: { file_name: "x" }, loading: false },
      ],
    });
    render(<ChatHistory />);
    fireEvent.click(screen.getByTestId("function-calling-card"));
    await flush();
    expect(vi.mocked(toast.error).mock.calls.map(([shown]) => shown)).toEqual([
      "This path lies outside the workspace.",
    ]);
  });

  it("a tool step refused while an AI action writes into its document shows the in-progress toast", async () => {
    const busy = Object.assign(new Error("services.suggestions.request_in_progress"), { name: "DocumentBusyError" });
    vi.mocked(executeFunctionCall).mockRejectedValue(busy);
    useMessageHistoryStore.setState({
      messages: [
        {
          type: "function_call",
          call_id: "c1",
          name: "replace_text",
          arguments: { file_path: "/ws/a.json", node_id: "n", text: "t" },
          loading: false,
        },
      ],
    });
    render(<ChatHistory />);
    fireEvent.click(screen.getByTestId("function-calling-card"));
    await flush();
    expect(vi.mocked(toast.error).mock.calls.map(([shown]) => shown)).toEqual([
      "A request is already in progress. Please wait until it finishes.",
    ]);
  });

  it("shows the Korean placeholder", async () => {
    await i18n.changeLanguage("ko");
    render(<ChatHistory />);
    expect(input().placeholder).toBe("메시지를 입력하세요...");
  });
});

describe("ChatSheet", () => {
  it.each([
    { name: "Ctrl+L", init: { key: "l", ctrlKey: true }, opens: true },
    { name: "Cmd+L", init: { key: "l", metaKey: true }, opens: true },
    { name: "Ctrl+Shift+L", init: { key: "L", ctrlKey: true, shiftKey: true }, opens: false },
    { name: "L alone", init: { key: "l" }, opens: false },
  ])("$name opens the sheet: $opens", async ({ init, opens }) => {
    render(<ChatSheet />);
    expect(screen.queryByTestId("chat-sheet")).toBeNull();
    const notPrevented = fireEvent.keyDown(document.body, init);
    await flush();
    expect(screen.queryByTestId("chat-sheet") !== null).toBe(opens);
    expect(notPrevented).toBe(!opens);
    if (opens) {
      // Ready to type: the focus is in the message field, not on a button.
      expect(document.activeElement).toBe(input());
      // Pressed again while open, it stays open; Escape closes it.
      fireEvent.keyDown(document.body, init);
      await flush();
      expect(screen.queryByTestId("chat-sheet")).not.toBeNull();
      fireEvent.keyDown(screen.getByTestId("chat-sheet"), { key: "Escape" });
      await flush();
      expect(screen.queryByTestId("chat-sheet")).toBeNull();
    }
  });

  it("Ctrl+L while open takes the keys back to the message field; no typed key clears the history", async () => {
    useMessageHistoryStore.setState({ messages: [{ role: "user", content: "kept" } as ChatItem] });
    render(<ChatSheet />);
    fireEvent.keyDown(document.body, { key: "l", ctrlKey: true });
    await flush();
    screen.getByTestId("chat-clear").focus();
    fireEvent.keyDown(document.body, { key: "l", ctrlKey: true });
    await flush();
    expect(document.activeElement).toBe(input());
    for (const key of [" ", "Enter", "a"]) fireEvent.keyDown(input(), { key });
    await flush();
    expect(useMessageHistoryStore.getState().messages).toHaveLength(1);
  });
});
