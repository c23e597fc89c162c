// The chat itself: the history with its messages and function-call cards,
// the clear button and the input that sends to the agent.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { SendHorizontal, Trash2 } from "lucide-react";
import { NoAccessTokenError } from "@/ai/access-token";
import { sendAgentMessage } from "@/ai/agent-service";
import {
  MessageRole,
  isChatMessage,
  isFunctionCall,
  useMessageHistoryStore,
  type ChatItem,
} from "@/ai/message-history";
import { Button } from "@/components/ui/button";
import { Textarea } from "@/components/ui/textarea";
import { reportAgentFailure } from "./chat-failures";
import { FunctionCallingItem } from "./function-calling-item";

export interface ChatHistoryViewProps {
  messages: ChatItem[];
  input_value: string;
  setInputValue: (value: string) => void;
  onSendMessage: () => void;
  onKeyDown: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
  onClearMessages: () => void;
}

/** User messages stand on the left, assistant messages on the right. */
const USER_BUBBLE = {
  row: "flex justify-start",
  testid: "chat-message-user",
  className: "max-w-[75%] rounded-lg bg-primary px-3 py-2 text-sm text-white break-words whitespace-pre-wrap",
};
const ASSISTANT_BUBBLE = {
  row: "flex justify-end",
  testid: "chat-message-assistant",
  className: "max-w-[75%] rounded-lg bg-muted px-3 py-2 text-sm break-words whitespace-pre-wrap",
};

function HistoryEntry({ item }: { item: ChatItem }) {
  if (isFunctionCall(item)) {
    return (
      <FunctionCallingItem
        function_id={item.call_id}
        function_name={item.name}
        function_arguments={item.arguments}
        loading={item.loading}
      />
    );
  }
  if (!isChatMessage(item)) return null; // outputs are not shown
  const bubble = item.role === MessageRole.USER ? USER_BUBBLE : ASSISTANT_BUBBLE;
  return (
    <div className={bubble.row}>
      <div data-testid={bubble.testid} className={bubble.className}>
        {item.content}
      </div>
    </div>
  );
}

export function ChatHistoryView({
  messages,
  input_value,
  setInputValue,
  onSendMessage,
  onKeyDown,
  onClearMessages,
}: ChatHistoryViewProps) {
  const { t } = useTranslation();
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => {
    end.current?.scrollIntoView?.({ block: "end" });
  }, [messages]);
  return (
    <div className="flex h-full min-h-0 flex-col gap-2" data-testid="chat-history">
      <div className="flex justify-end">
        <Button
          variant="ghost"
          size="sm"
          data-testid="chat-clear"
          aria-label={t("components.chat_history.clear")}
          onClick={onClearMessages}
        >
          <Trash2 />
        </Button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-1" data-testid="chat-history-list">
        {messages.map((item, index) => (
          <HistoryEntry key={index} item={item} />
        ))}
        <div ref={end} />
      </div>
      <div className="flex items-end gap-2">
        <Textarea
          data-testid="chat-input"
          className="flex-1 bg-white"
          placeholder={t("components.chat_history.placeholder")}
          value={input_value}
          onChange={(event) => setInputValue(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <Button
          size="sm"
          data-testid="chat-send"
          aria-label={t("components.chat_history.send")}
          onClick={onSendMessage}
        >
          <SendHorizontal />
        </Button>
      </div>
    </div>
  );
}

export function ChatHistory() {
  const [input_value, setInputValue] = useState("");
  const messages = useMessageHistoryStore((state) => state.messages);
  const clearMessages = useMessageHistoryStore((state) => state.clearMessages);

  const send = (typed: string) => {
    const content = typed.trim();
    if (content === "") return;
    setInputValue("");
    sendAgentMessage({ content, role: MessageRole.USER }).catch((failure: unknown) => {
      reportAgentFailure(failure);
      // Nothing was added to the history: the text goes back into the input, unless something new is typed there.
      if (failure instanceof NoAccessTokenError) setInputValue((current) => (current === "" ? typed : current));
    });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey) return;
    // An Enter that ends an IME composition (Korean) is the composition's.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    send(event.currentTarget.value);
  };

  return (
    <ChatHistoryView
      messages={messages}
      input_value={input_value}
      setInputValue={setInputValue}
      onSendMessage={() => send(input_value)}
      onKeyDown={onKeyDown}
      onClearMessages={clearMessages}
    />
  );
}
