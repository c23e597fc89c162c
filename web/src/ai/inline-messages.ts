// The inline history: what the user sent with the text requests, shared by
// all documents, kept across runs. The requests read only its last entries.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { storedRecord } from "@/lib/stored-record";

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
      merge: (persisted, current) => {
        const messages = (persisted as { messages?: unknown } | undefined)?.messages;
        return Array.isArray(messages) ? { ...current, messages: messages.slice(-INLINE_MESSAGES_LIMIT) } : current;
      },
    },
  ),
);
