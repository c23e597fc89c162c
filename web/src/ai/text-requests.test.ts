import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

import { toast } from "sonner";
import { getMaskSystemPrompt, getWritingSystemPrompt } from "@/ai/catalogue";
import { useAiSettingsStore } from "@/ai/settings";
import { i18n } from "@/i18n";
import { registerAccessTokenSource } from "./access-token";
import { FakeNative } from "@/testing/fake-native";
import { INLINE_MESSAGES_LIMIT, useInlineMessagesStore } from "./inline-messages";
import {
  requestInsertContent,
  requestInsertContentBombs,
  requestReplaceContent,
  requestReplaceSelectedContent,
} from "./text-requests";

const toastError = vi.mocked(toast.error);
const CHANNEL = "slate-inline-insert-events:" + "0".repeat(64);
const TOKEN = "token-1";
let native: FakeNative;

beforeEach(async () => {
  native = new FakeNative().install();
  registerAccessTokenSource(async () => TOKEN);
  useInlineMessagesStore.setState({ messages: [] });
  localStorage.clear();
  toastError.mockReset();
  await i18n.changeLanguage("en");
});
afterEach(() => {
  native.uninstall();
  registerAccessTokenSource(null);
  vi.restoreAllMocks();
});

const history = () => useInlineMessagesStore.getState().messages.map((m) => m.content);

type Call = (prompt: string) => Promise<"ok" | "failed">;
const requests: [string, string, Call][] = [
  ["requestInsertContent", "insert_content", (prompt) => requestInsertContent(CHANNEL, "node-1", prompt)],
  [
    "requestInsertContentBombs",
    "insert_content_bombs",
    (prompt) => requestInsertContentBombs(CHANNEL, "node-1", prompt),
  ],
  ["requestReplaceContent", "replace_content", (prompt) => requestReplaceContent(CHANNEL, "# Doc\n\n", prompt)],
  [
    "requestReplaceSelectedContent",
    "replace_selected_content",
    (prompt) => requestReplaceSelectedContent(CHANNEL, "ctx ***", "sel", prompt),
  ],
];
const tags: Record<string, string> = {
  insert_content: "[insert_content]",
  insert_content_bombs: "[insert_content_bombs]",
  replace_content: "[replace_content]",
  replace_selected_content: "[replace_selected_content]",
};

describe.each(requests)("%s failures", (_name, command, call) => {
  const tag = tags[command];
  const cases: {
    name: string;
    prompt: string;
    setup?: () => void;
    outcome: "ok" | "failed";
    toast: string | null;
    error: string | null;
    invoked: boolean;
    remembered: boolean;
  }[] = [
    {
      name: "an empty prompt",
      prompt: "",
      outcome: "failed",
      toast: "Prompt is empty",
      error: `${tag} error: {"name":"ArgumentError"}`,
      invoked: false,
      remembered: false,
    },
    {
      name: "a prompt of blanks",
      prompt: "   ",
      outcome: "ok",
      toast: null,
      error: null,
      invoked: true,
      remembered: true,
    },
    {
      name: "no signed-in user",
      prompt: "go",
      setup: () => registerAccessTokenSource(async () => null),
      outcome: "failed",
      toast: "The AI request failed: you are not signed in",
      error: `${tag} error: {"name":"NoAccessTokenError"}`,
      invoked: false,
      remembered: false,
    },
    {
      name: "429",
      prompt: "go",
      setup: () => native.answers.set(command, { reject: "429 Too Many Requests" }),
      outcome: "failed",
      toast: "Too many requests, please try again later or upgrade your plan.",
      error: `${tag} error: "429 Too Many Requests"`,
      invoked: true,
      remembered: true,
    },
    {
      name: "401",
      prompt: "go",
      setup: () => native.answers.set(command, { reject: "401 Unauthorized" }),
      outcome: "failed",
      toast: "The AI request failed: the session was refused, please sign in again",
      error: `${tag} error: "401 Unauthorized"`,
      invoked: true,
      remembered: true,
    },
    ...(
      [
        [
          "500",
          "500 Internal Server Error",
          "The AI request failed: the AI service failed (500 Internal Server Error)",
        ],
        ["502", "502 Bad Gateway", "The AI request failed: the AI service cannot be reached"],
        [
          "an unreachable service",
          "Failed to send Zorvi stream request",
          "The AI request failed: the AI service cannot be reached",
        ],
        [
          "a cut stream or a time-out",
          "Failed to read Zorvi stream",
          "The AI request failed: the answer broke off before its end",
        ],
      ] as const
    ).map(([name, reject, toast]) => ({
      name,
      prompt: "go",
      setup: () => native.answers.set(command, { reject }),
      outcome: "failed" as const,
      toast,
      error: `${tag} error: ${JSON.stringify(reject)}`,
      invoked: true,
      remembered: true,
    })),
  ];
  it.each(cases)("$name", async (c) => {
    c.setup?.();
    await expect(call(c.prompt)).resolves.toBe(c.outcome);
    expect(toastError.mock.calls.map((args) => args[0])).toEqual(c.toast ? [c.toast] : []);
    expect(native.logs(5)).toEqual(c.error ? [c.error] : []);
    expect(native.commands().map((x) => x.cmd)).toEqual(c.invoked ? [command] : []);
    expect(history().includes(c.prompt)).toBe(c.remembered);
  });

  it("shows the rate-limit text in Korean when the interface is Korean", async () => {
    await i18n.changeLanguage("ko");
    native.answers.set(command, { reject: "429 Too Many Requests" });
    await call("go");
    expect(toastError).toHaveBeenCalledWith("요청이 너무 많습니다. 나중에 다시 시도하거나 플랜을 업그레이드해주세요.");
  });

  it("names every other failure in Korean when the interface is Korean", async () => {
    await i18n.changeLanguage("ko");
    native.answers.set(command, { reject: "502 Bad Gateway" });
    await call("go");
    registerAccessTokenSource(async () => null);
    await call("go");
    expect(toastError.mock.calls.map((args) => args[0])).toEqual([
      "AI 요청이 실패했습니다: AI 서비스에 연결할 수 없습니다",
      "AI 요청이 실패했습니다: 로그인되어 있지 않습니다",
    ]);
  });

  it("logs a refused history write as the failure and does not call the command", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    await expect(call("go")).resolves.toBe("failed");
    expect(native.commands()).toEqual([]);
    expect(native.logs(5)).toHaveLength(1);
    expect(native.logs(5)[0].startsWith(`${tag} error: `)).toBe(true);
    expect(toastError.mock.calls.map((args) => args[0])).toEqual(["The AI request failed: full"]);
    // The first entry stays in memory; nothing after the refused write runs.
    expect(history()).toHaveLength(1);
  });
});

describe("argument checks in order", () => {
  it.each([
    ["requestInsertContent without node id", () => requestInsertContent(CHANNEL, "", ""), "Node ID is empty"],
    [
      "requestInsertContentBombs without node id",
      () => requestInsertContentBombs(CHANNEL, "", "p"),
      "Node ID is empty",
    ],
    ["requestReplaceContent without content", () => requestReplaceContent(CHANNEL, "", ""), "No content to replace"],
    [
      "requestReplaceSelectedContent without selection",
      () => requestReplaceSelectedContent(CHANNEL, "c", "", ""),
      "No selected text",
    ],
  ])("%s", async (_name, call, message) => {
    await expect(call()).resolves.toBe("failed");
    expect(toastError).toHaveBeenCalledWith(message);
    expect(native.commands()).toEqual([]);
  });
});

describe("what is sent", () => {
  it("sends the argument keys in order, the model of the moment and the last five entries", async () => {
    useAiSettingsStore.getState().setSelectedModel("o4-mini");
    for (const text of ["h1", "h2"]) useInlineMessagesStore.getState().addMessage(text, "user");
    await requestInsertContent(CHANNEL, "node-7", "P");
    const [{ args }] = native.commands();
    expect(Object.keys(args)).toEqual(["nodeId", "messages", "model", "accessToken", "listeningEventName"]);
    expect(args).toEqual({
      nodeId: "node-7",
      messages: [
        { role: "system", content: getWritingSystemPrompt() },
        { content: "h1", role: "user" },
        { content: "h2", role: "user" },
        { content: "P", role: "user" },
      ],
      model: "o4-mini",
      accessToken: TOKEN,
      listeningEventName: CHANNEL,
    });
    useAiSettingsStore.getState().setSelectedModel("gpt-4.1-mini");
  });

  it("carries the texts of requests on other documents into the next conversation", async () => {
    for (const text of ["old1", "old2", "old3"]) useInlineMessagesStore.getState().addMessage(text, "user");
    await requestReplaceContent("slate-tree-replacement-events:" + "1".repeat(64), "D", "I");
    await requestInsertContentBombs(CHANNEL, "n", "P");
    const [, bombs] = native.commands();
    expect(Object.keys(bombs.args)).toEqual(["messages", "model", "accessToken", "listeningEventName"]);
    expect((bombs.args.messages as { content: string }[]).map((m) => m.content)).toEqual([
      getWritingSystemPrompt(),
      "old2",
      "old3",
      "D",
      "I",
      "P",
    ]);
  });

  it("takes the system prompt in the interface language at the moment of the request", async () => {
    await i18n.changeLanguage("ko");
    await requestReplaceSelectedContent(CHANNEL, "문맥 ***", "선택", "다듬어");
    const [{ args }] = native.commands();
    const messages = args.messages as { role: string; content: string }[];
    expect(messages[0]).toEqual({ role: "system", content: getMaskSystemPrompt("선택") });
    expect(messages[0].content).toContain("선택");
    expect(messages.slice(1).map((m) => m.content)).toEqual(["문맥 ***", "다듬어"]);
  });

  it("writes the debug records of its table", async () => {
    await requestInsertContentBombs(CHANNEL, "node-9", "P");
    const debug = native.logs(2);
    expect(debug).toContain("[insert_content_bombs] node_id: node-9");
    expect(debug).toContain("[insert_content_bombs] prompt: P");
    expect(debug).toContain(`[insert_content_bombs] system_prompt: ${getWritingSystemPrompt()}`);
    expect(debug).toContain("[insert_content_bombs] selected_model: gpt-4.1-mini");
    expect(debug.join("\n")).not.toContain(TOKEN);
  });
});

describe("inline history", () => {
  it("keeps the most recent entries and stores them in the persisted record", () => {
    const { addMessage } = useInlineMessagesStore.getState();
    for (let i = 0; i < INLINE_MESSAGES_LIMIT + 5; i++) addMessage(`m${i}`, "user");
    const { messages, getLastMessages } = useInlineMessagesStore.getState();
    expect(messages).toHaveLength(INLINE_MESSAGES_LIMIT);
    expect(messages[0].content).toBe("m5");
    expect(getLastMessages().map((m) => m.content)).toEqual(["m200", "m201", "m202", "m203", "m204"]);
    const stored = JSON.parse(localStorage.getItem("inline-messages-storage")!);
    expect(stored.version).toBe(0);
    expect(stored.state.messages).toHaveLength(INLINE_MESSAGES_LIMIT);
    expect(stored.state.messages.at(-1)).toEqual({ content: "m204", role: "user" });
  });

  it.each([
    ["another version", JSON.stringify({ state: { messages: [{ content: "x", role: "user" }] }, version: 3 }), []],
    ["unreadable text", "{not json", []],
    ["version 0", JSON.stringify({ state: { messages: [{ content: "x", role: "user" }] }, version: 0 }), ["x"]],
  ])("loads a stored record of %s", async (_name, text, expected) => {
    useInlineMessagesStore.setState({ messages: [] });
    localStorage.setItem("inline-messages-storage", text);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await useInlineMessagesStore.persist.rehydrate();
    expect(history()).toEqual(expected);
    // Loading writes nothing: a record it cannot use stays as it was.
    expect(localStorage.getItem("inline-messages-storage")).toBe(text);
  });
});
