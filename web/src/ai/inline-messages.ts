// The inline history: what the user sent with the text requests, shared by
// all documents, kept across runs. The requests read only its last entries.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { checkedMerge, storedRecord } from "@/lib/stored-record";

export const InlineMessageRole = { USER: "user", ASSISTANT: "assistant" } as const;
export type InlineMessageRole = (typeof InlineMessageRole)[keyof typeof InlineMessageRole];

export interface InlineMessage {
  content: string;
  role: InlineMessageRole;
}

/** The stored history keeps its most recent entries only. */
export const INLINE_MESSAGES_LIMIT = 200;

export interface InlineMessagesState {
  messages: InlineMessage[];
  addMessage: (content: string, role: InlineMessageRole) => void;
  getLastMessages: (count?: number) => InlineMessage[];
}

const ROLES: unknown[] = Object.values(InlineMessageRole);

function isInlineMessage(value: unknown): value is InlineMessage {
  const entry = value as Partial<InlineMessage> | null;
  return typeof entry === "object" && entry !== null && typeof entry.content === "string" && ROLES.includes(entry.role);
}

export const useInlineMessagesStore = create<InlineMessagesState>()(
  persist(
    (set, get) => ({
      messages: [],
      addMessage: (content, role) =>
        set((state) => ({ messages: [...state.messages, { content, role }].slice(-INLINE_MESSAGES_LIMIT) })),
      getLastMessages: (count = 5) => (count <= 0 ? [] : get().messages.slice(-count)),
    }),
    {
      name: "inline-messages-storage",
      // A write that local storage refuses fails the text request that made it.
      ...storedRecord<Pick<InlineMessagesState, "messages">>({
        version: 0,
        tag: "useInlineMessagesStore",
        refusedWriteThrows: true,
      }),
      partialize: (state) => ({ messages: state.messages }),
      merge: checkedMerge<InlineMessagesState>("inline-messages-storage", "useInlineMessagesStore", (state) => {
        const messages = (state as { messages?: unknown } | null)?.messages;
        if (!Array.isArray(messages) || !messages.every(isInlineMessage)) return null;
        return { messages: messages.slice(-INLINE_MESSAGES_LIMIT) };
      }),
    },
  ),
);
