// The agent chat's history: user and assistant messages, the function calls
// the agent decided on and the outputs sent back for them, oldest first, kept
// across runs. Each agent request carries only its most recent items.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { checkedMerge, storedRecord } from "@/lib/stored-record";

export const MessageRole = { USER: "user", ASSISTANT: "assistant" } as const;
export type MessageRole = (typeof MessageRole)[keyof typeof MessageRole];

export const MessageItemType = {
  FUNCTION_CALL: "function_call",
  FUNCTION_CALL_OUTPUT: "function_call_output",
} as const;
export type MessageItemType = (typeof MessageItemType)[keyof typeof MessageItemType];

/** A user message has no `item_id` member; an assistant message always has one. */
export interface ChatMessage {
  content: string;
  role: MessageRole;
  item_id?: string;
}

export interface FunctionCallItem {
  type: typeof MessageItemType.FUNCTION_CALL;
  call_id: string;
  name: string;
  /** Empty until the call is done; then as the service sent them, of any shape (checked before a run). */
  arguments: unknown;
  loading: boolean;
}

export interface FunctionCallOutputItem {
  type: typeof MessageItemType.FUNCTION_CALL_OUTPUT;
  call_id: string;
  output: string;
}

export type ChatItem = ChatMessage | FunctionCallItem | FunctionCallOutputItem;

/** What crosses to the native side: calls carry their arguments as JSON text, nothing carries `item_id` or `loading`. */
export type PromptMessage =
  | { role: string; content: string }
  | { type: typeof MessageItemType.FUNCTION_CALL; call_id: string; name: string; arguments: string }
  | FunctionCallOutputItem;

export const DEFAULT_HISTORY_LENGTH = 15;

/** The stored history keeps its most recent items only; the one in memory is whole. */
export const MESSAGE_HISTORY_LIMIT = 200;

export const isFunctionCall = (item: ChatItem): item is FunctionCallItem =>
  "type" in item && item.type === MessageItemType.FUNCTION_CALL;
export const isFunctionCallOutput = (item: ChatItem): item is FunctionCallOutputItem =>
  "type" in item && item.type === MessageItemType.FUNCTION_CALL_OUTPUT;
export const isChatMessage = (item: ChatItem): item is ChatMessage => "role" in item;

const isText = (value: unknown): value is string => typeof value === "string";

/**
 * Whether a stored value is an item the chat can show: a message, a call or
 * an output with fields of their types. A call's arguments may be of any
 * shape (its card and its run check them).
 */
export function isStoredChatItem(value: unknown): value is ChatItem {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const item = value as Record<string, unknown>;
  if (item.type === MessageItemType.FUNCTION_CALL) {
    return isText(item.call_id) && isText(item.name) && typeof item.loading === "boolean";
  }
  if (item.type === MessageItemType.FUNCTION_CALL_OUTPUT) return isText(item.call_id) && isText(item.output);
  if (item.type !== undefined) return false;
  const roles: unknown[] = [MessageRole.USER, MessageRole.ASSISTANT];
  return isText(item.content) && roles.includes(item.role) && (item.item_id === undefined || isText(item.item_id));
}

/**
 * The request history of the last `n` items: assistant messages lose their
 * `item_id`; a call goes only when it is done and its output is among the
 * items, with its arguments as JSON text; an output goes only with its call.
 */
export function lastMessagesOf(items: readonly ChatItem[], n: number = DEFAULT_HISTORY_LENGTH): PromptMessage[] {
  const window = n <= 0 ? [] : items.slice(-n);
  const calls = new Set(window.filter(isFunctionCall).map((item) => item.call_id));
  const answered = new Set(window.filter(isFunctionCallOutput).map((item) => item.call_id));
  const result: PromptMessage[] = [];
  for (const item of window) {
    if (isFunctionCall(item)) {
      if (item.loading || !answered.has(item.call_id)) continue;
      result.push({
        type: item.type,
        call_id: item.call_id,
        name: item.name,
        arguments: JSON.stringify(item.arguments) ?? "null",
      });
    } else if (isFunctionCallOutput(item)) {
      if (calls.has(item.call_id)) result.push(item);
    } else if ("item_id" in item) {
      const { item_id, ...message } = item;
      result.push(message);
    } else {
      result.push(item);
    }
  }
  return result;
}

export interface MessageHistoryState {
  messages: ChatItem[];
  addMessageElement: (item: ChatItem) => void;
  addMessage: (content: string, role: MessageRole, item_id: string | undefined) => void;
  findAndAddDeltaToMessage: (item_id: string | undefined, delta: string) => void;
  addFunctionCallStart: (call_id: string, name: string) => void;
  getFunctionCallIndex: (call_id: string) => number;
  updateFunctionCallArguments: (call_id: string, args: unknown) => void;
  getLastMessages: (n?: number) => PromptMessage[];
  clearMessages: () => void;
}

export const useMessageHistoryStore = create<MessageHistoryState>()(
  persist(
    (set, get) => ({
      messages: [],
      addMessageElement: (item) => set((state) => ({ messages: [...state.messages, item] })),
      addMessage: (content, role, item_id) =>
        set((state) => ({ messages: [...state.messages, { content, role, item_id }] })),
      findAndAddDeltaToMessage: (item_id, delta) => {
        const { messages } = get();
        const index = messages.findIndex(
          (item) => isChatMessage(item) && item.role === MessageRole.ASSISTANT && item.item_id === item_id,
        );
        if (index === -1) {
          get().addMessage(delta, MessageRole.ASSISTANT, item_id);
          return;
        }
        const found = messages[index] as ChatMessage;
        const next = [...messages];
        next[index] = { ...found, content: found.content + delta };
        set({ messages: next });
      },
      addFunctionCallStart: (call_id, name) =>
        set((state) => ({
          messages: [
            ...state.messages,
            { type: MessageItemType.FUNCTION_CALL, call_id, name, arguments: {}, loading: true },
          ],
        })),
      getFunctionCallIndex: (call_id) =>
        get().messages.findIndex((item) => isFunctionCall(item) && item.call_id === call_id),
      updateFunctionCallArguments: (call_id, args) => {
        const index = get().getFunctionCallIndex(call_id);
        if (index === -1) return;
        const next = [...get().messages];
        next[index] = { ...(next[index] as FunctionCallItem), arguments: args, loading: false };
        set({ messages: next });
      },
      getLastMessages: (n = DEFAULT_HISTORY_LENGTH) => lastMessagesOf(get().messages, n),
      clearMessages: () => set({ messages: [] }),
    }),
    {
      name: "message-history-storage",
      ...storedRecord<Pick<MessageHistoryState, "messages">>({ version: 0, tag: "useMessageHistoryStore" }),
      partialize: (state) => ({ messages: state.messages.slice(-MESSAGE_HISTORY_LIMIT) }),
      merge: checkedMerge<MessageHistoryState>("message-history-storage", "useMessageHistoryStore", (state) => {
        const messages = (state as { messages?: unknown } | null)?.messages;
        if (!Array.isArray(messages) || !messages.every(isStoredChatItem)) return null;
        return { messages: messages.slice(-MESSAGE_HISTORY_LIMIT) };
      }),
    },
  ),
);
