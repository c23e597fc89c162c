import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

import { toast } from "sonner";
import { i18n } from "@/i18n";
import { useFakeNative } from "@/testing/fake-native";
import { NoAccessTokenError, registerAccessTokenSource } from "./access-token";
import { agentSubscriptionHolders, sendAgentMessage } from "./agent-service";
import { getAgentSystemPrompt, getAgentTools } from "./catalogue";
import { useMessageHistoryStore, type ChatItem } from "./message-history";
import { useAiSettingsStore } from "./settings";
import { SETTLE_FLUSH_MS } from "./stream-commands";

const CHANNEL = "ask-agent-events";
const toastError = vi.mocked(toast.error);
const fake = useFakeNative();
const history = () => useMessageHistoryStore.getState().messages;
const agentCalls = () => fake.native.commands().filter((call) => call.cmd === "ask_agent");
const update = (item_id: string, delta: string) => ({ event_type: "update", item_id, delta });
const start = (function_id: string, function_name: string) => ({
  event_type: "function_call_start",
  function_id,
  function_name,
  function_arguments: "",
});
const done = (function_id: string, function_name: string, function_arguments: string) => ({
  event_type: "function_call_done",
  function_id,
  function_name,
  function_arguments,
});
const STOP = { event_type: "stop" };
const settle = () => vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);

beforeEach(async () => {
  localStorage.clear();
  useMessageHistoryStore.setState({ messages: [] });
  useAiSettingsStore.setState({ selected_model: "gpt-4.1" });
  toastError.mockReset();
  await i18n.changeLanguage("en");
});

describe("sendAgentMessage", () => {
  it.each(["en", "ko"])(
    "sends the system prompt, the history and the agent tools in %s, on one channel",
    async (language) => {
      await i18n.changeLanguage(language);
      fake.native.answers.set("ask_agent", "hold");
      useMessageHistoryStore.setState({ messages: [{ content: "earlier", role: "assistant", item_id: "i0" }] });
      const sending = sendAgentMessage({ content: "Plan my week", role: "user" });
      await vi.advanceTimersByTimeAsync(0);
      const [call] = agentCalls();
      expect(call.args).toEqual({
        messages: [
          { role: "system", content: getAgentSystemPrompt() },
          { content: "earlier", role: "assistant" },
          { content: "Plan my week", role: "user" },
        ],
        model: "gpt-4.1",
        accessToken: "token",
        listeningEventName: CHANNEL,
        tools: getAgentTools(),
      });
      expect(fake.native.listenerCount(CHANNEL)).toBe(1);
      fake.native.held[0].resolve(null);
      await expect(sending).resolves.toBeUndefined();
      await settle();
      expect(fake.native.listenerCount(CHANNEL)).toBe(0);
    },
  );

  it("without an access token adds nothing, subscribes to nothing and passes the failure on", async () => {
    registerAccessTokenSource(async () => null);
    await expect(sendAgentMessage({ content: "hi", role: "user" })).rejects.toBeInstanceOf(NoAccessTokenError);
    expect(history()).toEqual([]);
    expect(fake.native.calls.filter((call) => call.cmd === "plugin:event|listen")).toEqual([]);
    expect(agentCalls()).toEqual([]);
  });

  it("a rejected command keeps the item, ends the subscription and passes the rejection on unchanged", async () => {
    fake.native.answers.set("ask_agent", { reject: "429 Too Many Requests" });
    await expect(sendAgentMessage({ content: "hi", role: "user" })).rejects.toBe("429 Too Many Requests");
    expect(history()).toEqual([{ content: "hi", role: "user" }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.native.listenerCount(CHANNEL)).toBe(0);
    expect(agentSubscriptionHolders()).toBe(0);
  });

  it("an output whose call lies outside the last 15 items is added but not sent", async () => {
    const items: ChatItem[] = [
      { type: "function_call", call_id: "c1", name: "read_file", arguments: { file_path: "a.json" }, loading: false },
      ...Array.from({ length: 14 }, (_, i): ChatItem => ({ content: `m${i}`, role: "user" })),
    ];
    useMessageHistoryStore.setState({ messages: items });
    await sendAgentMessage({ type: "function_call_output", call_id: "c1", output: "text" });
    const messages = agentCalls()[0].args.messages as object[];
    expect(messages).toHaveLength(15); // the system prompt and 14 user messages
    expect(history().at(-1)).toEqual({ type: "function_call_output", call_id: "c1", output: "text" });
  });
});

describe("the agent's stream", () => {
  async function sendHeld(content = "go") {
    fake.native.answers.set("ask_agent", "hold");
    const sending = sendAgentMessage({ content, role: "user" });
    await vi.advanceTimersByTimeAsync(0);
    return { sending };
  }

  it("text grows per output item, calls start loading and end with their arguments", async () => {
    const { sending } = await sendHeld();
    await fake.stream(
      CHANNEL,
      update("i1", "Let me "),
      { event_type: "start" },
      start("c1", "read_file"),
      update("i1", "look."),
      update("i2", "Second item."),
    );
    expect(history()).toEqual([
      { content: "go", role: "user" },
      { content: "Let me look.", role: "assistant", item_id: "i1" },
      { type: "function_call", call_id: "c1", name: "read_file", arguments: {}, loading: true },
      { content: "Second item.", role: "assistant", item_id: "i2" },
    ]);
    await fake.stream(
      CHANNEL,
      done("c1", "read_file", '{"file_path":"notes.json"}'),
      done("nope", "read_file", "{}"),
      STOP,
    );
    expect(history()[2]).toEqual({
      type: "function_call",
      call_id: "c1",
      name: "read_file",
      arguments: { file_path: "notes.json" },
      loading: false,
    });
    expect(history()).toHaveLength(4);
    fake.native.held[0].resolve(null);
    await sending;
  });

  it("arguments that are not JSON skip the rest of the batch with a log record and a toast", async () => {
    const { sending } = await sendHeld();
    await fake.stream(
      CHANNEL,
      start("c1", "create_file"),
      done("c1", "create_file", "{broken"),
      update("i1", "skipped"),
      STOP,
    );
    expect(history()).toEqual([
      { content: "go", role: "user" },
      { type: "function_call", call_id: "c1", name: "create_file", arguments: {}, loading: true },
    ]);
    expect(toastError).toHaveBeenCalledTimes(1);
    expect(String(toastError.mock.calls[0][0])).toMatch(/JSON/);
    expect(fake.native.logs(5)).toContain("[askAgentEventsHandler] error: {}");
    // The next batch is handled again.
    await fake.stream(CHANNEL, update("i1", "later"));
    expect(history().at(-1)).toEqual({ content: "later", role: "assistant", item_id: "i1" });
    fake.native.held[0].resolve(null);
    await sending;
  });

  it("two overlapping requests listen once, so each record is applied once, until both have answered", async () => {
    const { sending: first } = await sendHeld("first");
    const { sending: second } = await sendHeld("second");
    expect(fake.native.listenerCount(CHANNEL)).toBe(1);
    await fake.stream(CHANNEL, update("a", "one"), start("c1", "list_file_tree"), STOP, update("b", "two"));
    expect(history()).toEqual([
      { content: "first", role: "user" },
      { content: "second", role: "user" },
      { content: "one", role: "assistant", item_id: "a" },
      { type: "function_call", call_id: "c1", name: "list_file_tree", arguments: {}, loading: true },
      { content: "two", role: "assistant", item_id: "b" },
    ]);
    // The first answers; the second still streams into the same subscription.
    fake.native.held[0].resolve(null);
    await first;
    await settle();
    expect(fake.native.listenerCount(CHANNEL)).toBe(1);
    await fake.stream(CHANNEL, update("b", " more"), STOP);
    expect(history().at(-1)).toEqual({ content: "two more", role: "assistant", item_id: "b" });
    fake.native.held[1].resolve(null);
    await second;
    await settle();
    expect(fake.native.listenerCount(CHANNEL)).toBe(0);
    expect(agentSubscriptionHolders()).toBe(0);
  });

  it("clearing while an answer streams: later text starts a new message, a cleared call's end changes nothing", async () => {
    const { sending } = await sendHeld();
    await fake.stream(CHANNEL, update("i1", "before"), start("c1", "read_file"));
    useMessageHistoryStore.getState().clearMessages();
    await fake.stream(CHANNEL, update("i1", "after"), done("c1", "read_file", "{}"));
    expect(history()).toEqual([{ content: "after", role: "assistant", item_id: "i1" }]);
    fake.native.held[0].resolve(null);
    await sending;
  });
});
