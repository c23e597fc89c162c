// The four text requests: each checks its arguments, takes the access token,
// records what the user sends in the inline history, and calls its native
// command with the system prompt and the last five history entries. The
// streamed answer arrives on the channel the caller subscribed to; these
// functions only tell whether the request failed.
import { toast } from "sonner";
import { getMaskSystemPrompt, getReviseTools, getRevisionSystemPrompt, getWritingSystemPrompt } from "@/ai/catalogue";
import { useAiSettingsStore } from "@/ai/settings";
import { i18n } from "@/i18n";
import { invoke } from "@/lib/bridge";
import { logDebug, logError } from "@/lib/log";
import { getAccessToken } from "./access-token";
import { ArgumentError, failureJson } from "./errors";
import { InlineMessageRole, useInlineMessagesStore } from "./inline-messages";

export const TOO_MANY_REQUESTS = "429 Too Many Requests";

/** How a request ended: "ok" once the command answered, "failed" otherwise. */
export type RequestOutcome = "ok" | "failed";

interface PromptMessage {
  role: string;
  content: string;
}

export function requireText(value: string | null | undefined, message: string): asserts value is string {
  if (typeof value !== "string" || value.length === 0) throw new ArgumentError(message);
}

export function reportFailure(tag: string, failure: unknown): void {
  void logError(`${tag} error: ${failureJson(failure)}`);
  if (failure === TOO_MANY_REQUESTS) {
    toast.error(i18n.t("services.suggestions.too_many_requests"));
  } else if (failure instanceof ArgumentError) {
    toast.error(failure.message);
  }
}

function conversation(systemPrompt: string): PromptMessage[] {
  const history = useInlineMessagesStore.getState().getLastMessages();
  return [{ role: "system", content: systemPrompt }, ...history.map(({ content, role }) => ({ content, role }))];
}

function remember(...texts: string[]): void {
  const { addMessage } = useInlineMessagesStore.getState();
  for (const text of texts) addMessage(text, InlineMessageRole.USER);
}

export async function run(tag: string, body: () => Promise<void>): Promise<RequestOutcome> {
  try {
    await body();
    return "ok";
  } catch (failure) {
    reportFailure(tag, failure);
    return "failed";
  }
}

export function requestReplaceContent(
  listeningEventName: string,
  content: string,
  prompt: string,
): Promise<RequestOutcome> {
  const tag = "[replace_content]";
  return run(tag, async () => {
    requireText(content, "No content to replace");
    requireText(prompt, "Prompt is empty");
    void logDebug(`${tag} content: ${content}`);
    void logDebug(`${tag} prompt: ${prompt}`);
    const systemPrompt = getWritingSystemPrompt();
    const { selected_model } = useAiSettingsStore.getState();
    void logDebug(`${tag} selected_model: ${selected_model}`);
    void logDebug(`${tag} systemPrompt: ${systemPrompt}`);
    const accessToken = await getAccessToken();
    remember(content, prompt);
    const messages = conversation(systemPrompt);
    await invoke("replace_content", { messages, model: selected_model, accessToken, listeningEventName });
  });
}

export function requestReplaceSelectedContent(
  listeningEventName: string,
  context: string,
  selected_text: string,
  prompt: string,
): Promise<RequestOutcome> {
  const tag = "[replace_selected_content]";
  return run(tag, async () => {
    requireText(selected_text, "No selected text");
    requireText(prompt, "Prompt is empty");
    void logDebug(`${tag} selected_text: ${selected_text}`);
    void logDebug(`${tag} prompt: ${prompt}`);
    const systemPrompt = getMaskSystemPrompt(selected_text);
    const { selected_model } = useAiSettingsStore.getState();
    void logDebug(`${tag} systemPrompt: ${systemPrompt}`);
    requireText(systemPrompt, "System prompt is empty");
    const accessToken = await getAccessToken();
    remember(context, prompt);
    const messages = conversation(systemPrompt);
    await invoke("replace_selected_content", { messages, model: selected_model, accessToken, listeningEventName });
  });
}

export function requestInsertContent(listeningEventName: string, nodeId: string, prompt: string): Promise<RequestOutcome> {
  const tag = "[insert_content]";
  return run(tag, async () => {
    requireText(nodeId, "Node ID is empty");
    requireText(prompt, "Prompt is empty");
    void logDebug(`${tag} node_id: ${nodeId}`);
    void logDebug(`${tag} prompt: ${prompt}`);
    const systemPrompt = getWritingSystemPrompt();
    const { selected_model } = useAiSettingsStore.getState();
    void logDebug(`${tag} selected_model: ${selected_model}`);
    const accessToken = await getAccessToken();
    remember(prompt);
    const messages = conversation(systemPrompt);
    await invoke("insert_content", { nodeId, messages, model: selected_model, accessToken, listeningEventName });
  });
}

export function requestInsertContentBombs(
  listeningEventName: string,
  nodeId: string,
  prompt: string,
): Promise<RequestOutcome> {
  const tag = "[insert_content_bombs]";
  return run(tag, async () => {
    requireText(nodeId, "Node ID is empty");
    requireText(prompt, "Prompt is empty");
    void logDebug(`${tag} node_id: ${nodeId}`);
    void logDebug(`${tag} prompt: ${prompt}`);
    const systemPrompt = getWritingSystemPrompt();
    const { selected_model } = useAiSettingsStore.getState();
    void logDebug(`${tag} system_prompt: ${systemPrompt}`);
    void logDebug(`${tag} selected_model: ${selected_model}`);
    const accessToken = await getAccessToken();
    remember(prompt);
    const messages = conversation(systemPrompt);
    await invoke("insert_content_bombs", { messages, model: selected_model, accessToken, listeningEventName });
  });
}

/** The review of a whole document: its JSON text goes with the revision prompt and tools, no history. */
export function requestReviseContent(listeningEventName: string, content: string): Promise<RequestOutcome> {
  const tag = "[generate_revisions]";
  return run(tag, async () => {
    requireText(content, "No content to revise");
    void logDebug(`${tag} content: ${content}`);
    const { selected_model } = useAiSettingsStore.getState();
    const systemPrompt = getRevisionSystemPrompt();
    void logDebug(`${tag} selected_model: ${selected_model}`);
    void logDebug(`${tag} system_prompt: ${systemPrompt}`);
    const accessToken = await getAccessToken();
    const messages: PromptMessage[] = [
      { role: "system", content: systemPrompt },
      { role: "user", content },
    ];
    await invoke("revise_content", {
      messages,
      model: selected_model,
      accessToken,
      listeningEventName,
      tools: getReviseTools(),
    });
  });
}
