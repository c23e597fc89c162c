// Requests to the agent and its streamed answer. Every agent request streams
// on the one channel "ask-agent-events", and its records carry nothing that
// tells two requests apart, so the chat holds a single subscription to the
// channel while any request is in flight: each record reaches the history once.
import type { Subscription } from "rxjs";
import { toast } from "sonner";
import { getAgentSystemPrompt, getAgentTools } from "@/ai/catalogue";
import { useAiSettingsStore } from "@/ai/settings";
import { i18n } from "@/i18n";
import { invoke } from "@/lib/bridge";
import { errorText } from "@/lib/errors";
import { logError } from "@/lib/log";
import { getAccessToken } from "./access-token";
import {
  createEventObservable,
  getAskAgentListeningEventName,
  subscribeEventBatches,
  type EventBatchHandler,
} from "./channels";
import { failureJson } from "./errors";
import { useMessageHistoryStore, type ChatMessage, type FunctionCallOutputItem } from "./message-history";
import { SETTLE_FLUSH_MS } from "./stream-commands";

/**
 * The batch handler of the agent channel: text grows the assistant message of
 * its output item, a call's start adds its card and its end sets its
 * arguments. A failing event skips the rest of its batch, with a log record
 * and a toast. `onStop` runs for every "stop", also in a skipped part.
 */
export function askAgentEventsHandler(onStop: (subscription: Subscription) => void): EventBatchHandler {
  return (batch, subscription) => {
    let failed = false;
    for (const event of batch) {
      const { event_type, delta, item_id, function_id, function_name, function_arguments } = event.payload;
      if (event_type === "stop") {
        onStop(subscription);
        continue;
      }
      if (failed) continue;
      try {
        const history = useMessageHistoryStore.getState();
        switch (event_type) {
          case "update":
            history.findAndAddDeltaToMessage(item_id, delta ?? "");
            break;
          case "function_call_start":
            history.addFunctionCallStart(function_id ?? "", function_name ?? "");
            break;
          case "function_call_done": {
            const parsed: unknown = JSON.parse(function_arguments ?? "");
            // Kept as sent: the card and the run check their shape.
            history.updateFunctionCallArguments(function_id ?? "", parsed);
            break;
          }
          default:
            break;
        }
      } catch (failure) {
        failed = true;
        void logError(`[askAgentEventsHandler] error: ${failureJson(failure)}`);
        const message = errorText(failure);
        toast.error(i18n.t(message));
      }
    }
  };
}

// The one subscription to the agent channel and the requests that hold it.
let shared: Subscription | null = null;
let holders = 0;

/** How many agent requests hold the channel's subscription (0: none is live). */
export function agentSubscriptionHolders(): number {
  return holders;
}

function holdAgentChannel(): () => void {
  holders += 1;
  if (!shared || shared.closed) {
    // A "stop" ends one request's stream; the others may still be streaming,
    // so the subscription stays until the last holder lets go.
    shared = subscribeEventBatches(
      createEventObservable(getAskAgentListeningEventName()),
      askAgentEventsHandler(() => undefined),
    );
  }
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    holders -= 1;
    if (holders === 0 && shared) {
      shared.unsubscribe();
      shared = null;
    }
  };
}

/**
 * Sends a user message or a tool's output to the agent with the system
 * prompt, the recent history and the agent tools. Fails when there is no
 * access token (nothing is added then) or when the command is rejected.
 */
export async function sendAgentMessage(item: ChatMessage | FunctionCallOutputItem): Promise<void> {
  const systemPrompt = getAgentSystemPrompt();
  const { selected_model } = useAiSettingsStore.getState();
  const accessToken = await getAccessToken();
  const release = holdAgentChannel();
  try {
    const history = useMessageHistoryStore.getState();
    history.addMessageElement(item);
    const messages = [
      { role: "system", content: systemPrompt },
      ...useMessageHistoryStore.getState().getLastMessages(),
    ];
    await invoke("ask_agent", {
      messages,
      model: selected_model,
      accessToken,
      listeningEventName: getAskAgentListeningEventName(),
      tools: getAgentTools(),
    });
    // The answer's last records were received before it; they reach the
    // handler within one window.
    setTimeout(release, SETTLE_FLUSH_MS);
  } catch (failure) {
    release();
    throw failure;
  }
}
