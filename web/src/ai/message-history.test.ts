import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  MESSAGE_HISTORY_LIMIT,
  lastMessagesOf,
  useMessageHistoryStore,
  type ChatItem,
  type FunctionCallItem,
} from "./message-history";

const user = (content: string): ChatItem => ({ content, role: "user" });
const assistant = (content: string, item_id: string): ChatItem => ({ content, role: "assistant", item_id });
const call = (
  call_id: string,
  args: Record<string, unknown> = { file_path: "a.json" },
  loading = false,
): FunctionCallItem => ({
  type: "function_call",
  call_id,
  name: "read_file",
  arguments: args,
  loading,
});
const output = (call_id: string, text = "out"): ChatItem => ({ type: "function_call_output", call_id, output: text });
const store = () => useMessageHistoryStore.getState();
const STORAGE_KEY = "message-history-storage";

beforeEach(() => {
  localStorage.clear();
  useMessageHistoryStore.setState({ messages: [] });
});

describe("getLastMessages", () => {
  const sent = (c: FunctionCallItem) => ({
    type: c.type,
    call_id: c.call_id,
    name: c.name,
    arguments: JSON.stringify(c.arguments),
  });
  const cases: { name: string; items: ChatItem[]; n?: number; expected: unknown[] }[] = [
    {
      name: "assistant messages lose item_id, user messages go unchanged",
      items: [user("hi"), assistant("hello", "item-1")],
      expected: [
        { content: "hi", role: "user" },
        { content: "hello", role: "assistant" },
      ],
    },
    {
      name: "a call with its output goes with its arguments as JSON text and no loading",
      items: [call("c1", { file_path: "notes/a.json" }), output("c1")],
      expected: [sent(call("c1", { file_path: "notes/a.json" })), output("c1")],
    },
    {
      name: "a call still loading is dropped, its output kept",
      items: [call("c1", {}, true), output("c1")],
      expected: [output("c1")],
    },
    {
      name: "a call without output (create_file, never run) is dropped",
      items: [user("make it"), { ...call("c1"), name: "create_file" }, call("c2")],
      expected: [{ content: "make it", role: "user" }],
    },
    {
      name: "an output whose call is not in the window is dropped",
      items: [call("c1"), user("a"), user("b"), output("c1")],
      n: 3,
      expected: [
        { content: "a", role: "user" },
        { content: "b", role: "user" },
      ],
    },
    {
      name: "two outputs of one call both go",
      items: [call("c1"), output("c1", "one"), output("c1", "two")],
      expected: [sent(call("c1")), output("c1", "one"), output("c1", "two")],
    },
    {
      name: "the window is taken before filtering: 20 items, the call 16th from the end",
      items: [
        ...Array.from({ length: 4 }, (_, i) => user(`old ${i}`)),
        call("c1"),
        ...Array.from({ length: 14 }, (_, i) => user(`new ${i}`)),
        output("c1"),
      ],
      expected: Array.from({ length: 14 }, (_, i) => ({ content: `new ${i}`, role: "user" })),
    },
    {
      name: "fewer items than n: all of them",
      items: [user("only")],
      n: 15,
      expected: [{ content: "only", role: "user" }],
    },
    { name: "n of 0: nothing", items: [user("x")], n: 0, expected: [] },
  ];

  it.each(cases)("$name", ({ items, n, expected }) => {
    useMessageHistoryStore.setState({ messages: items });
    expect(n === undefined ? store().getLastMessages() : store().getLastMessages(n)).toEqual(expected);
    // The history itself is left as it was.
    expect(store().messages).toEqual(items);
  });

  it("sends no member but the prompt form's", () => {
    const items = [assistant("a", "i1"), call("c1", { x: 1 }, false), output("c1")];
    for (const message of lastMessagesOf(items)) {
      expect(Object.keys(message)).not.toContain("item_id");
      expect(Object.keys(message)).not.toContain("loading");
    }
  });
});

describe("history operations", () => {
  it("deltas grow the first assistant message of their item, wherever it is, and start one for a new item", () => {
    store().findAndAddDeltaToMessage("i1", "Hel");
    store().addMessageElement(user("meanwhile"));
    store().findAndAddDeltaToMessage("i1", "lo");
    store().findAndAddDeltaToMessage("i2", "Second");
    expect(store().messages).toEqual([assistant("Hello", "i1"), user("meanwhile"), assistant("Second", "i2")]);
  });

  it("a repeated start adds a second card; done completes only the first; an unknown id changes nothing", () => {
    store().addFunctionCallStart("c1", "read_file");
    store().addFunctionCallStart("c1", "read_file");
    store().updateFunctionCallArguments("c1", { file_path: "a.json" });
    store().updateFunctionCallArguments("missing", { file_path: "b.json" });
    expect(store().messages).toEqual([call("c1", { file_path: "a.json" }, false), call("c1", {}, true)]);
    expect(store().getFunctionCallIndex("c1")).toBe(0);
    expect(store().getFunctionCallIndex("missing")).toBe(-1);
  });

  it("clearing empties the history; a later done of a cleared call changes nothing", () => {
    store().addFunctionCallStart("c1", "read_file");
    store().clearMessages();
    store().updateFunctionCallArguments("c1", { file_path: "a.json" });
    expect(store().messages).toEqual([]);
  });
});

describe("persistence", () => {
  it("stores the whole record as version 0 after every change, loading state included", () => {
    store().addFunctionCallStart("c1", "read_file");
    store().findAndAddDeltaToMessage("i1", "x");
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!)).toEqual({
      state: { messages: [call("c1", {}, true), assistant("x", "i1")] },
      version: 0,
    });
  });

  it(`keeps the most recent ${MESSAGE_HISTORY_LIMIT} items in storage while memory keeps all`, () => {
    const items = Array.from({ length: MESSAGE_HISTORY_LIMIT + 5 }, (_, i) => user(`m${i}`));
    useMessageHistoryStore.setState({ messages: items });
    const stored = JSON.parse(localStorage.getItem(STORAGE_KEY)!).state.messages as ChatItem[];
    expect(stored).toHaveLength(MESSAGE_HISTORY_LIMIT);
    expect(stored[0]).toEqual(user("m5"));
    expect(store().messages).toHaveLength(MESSAGE_HISTORY_LIMIT + 5);
  });

  it("a full local storage keeps the history in memory and does not throw", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => store().findAndAddDeltaToMessage("i1", "text")).not.toThrow();
    expect(store().messages).toEqual([assistant("text", "i1")]);
    expect(setItem).toHaveBeenCalled();
    vi.restoreAllMocks();
  });

  it.each([
    {
      name: "a record of version 0",
      record: { state: { messages: [user("kept")] }, version: 0 },
      expected: [user("kept")],
    },
    { name: "another version", record: { state: { messages: [user("old")] }, version: 3 }, expected: [] },
    { name: "an unreadable record", record: "{not json", expected: [] },
  ])("restores $name", async ({ record, expected }) => {
    useMessageHistoryStore.setState({ messages: [] });
    localStorage.setItem(STORAGE_KEY, typeof record === "string" ? record : JSON.stringify(record));
    const before = localStorage.getItem(STORAGE_KEY);
    await useMessageHistoryStore.persist.rehydrate();
    expect(store().messages).toEqual(expected);
    // Loading writes nothing: a record it cannot use stays as it was.
    expect(localStorage.getItem(STORAGE_KEY)).toBe(before);
  });
});
