// The four text requests: each checks its arguments, takes the access token,
// records what the user sends in the inline history, and calls its native
// command with the system prompt and the last five history entries. The
// streamed answer arrives on the channel the caller subscribed to; these
// functions only tell whether the request failed.
import { getMaskSystemPrompt, getReviseTools, getRevisionSystemPrompt, getWritingSystemPrompt } from "@/ai/catalogue";
import { useAiSettingsStore } from "@/ai/settings";
import { invoke } from "@/lib/bridge";
import { logDebug } from "@/lib/log";
import { getAccessToken } from "./access-token";
import { ArgumentError } from "./errors";
import { TOO_MANY_REQUESTS, reportAiFailure } from "./failures";
import { InlineMessageRole, useInlineMessagesStore } from "./inline-messages";

export { TOO_MANY_REQUESTS };

/** How a request ended: "ok" once the command answered, "failed" otherwise. */
export type RequestOutcome = "ok" | "failed";

interface PromptMessage {
  role: string;
  content: string;
}

export function requireText(value: string | null | undefined, message: string): asserts value is string {
  if (typeof value !== "string" || value.length === 0) throw new ArgumentError(message);
}

/** Every failed request is logged and shown with one toast. */
export function reportFailure(tag: string, failure: unknown): void {
  reportAiFailure(tag, failure);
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

/** What a debug record of the request's set-up shows: the model or the system prompt. */
type SetupRecord = "selected_model" | "systemPrompt" | "system_prompt";

interface TextRequest {
  command: string;
  listeningEventName: string;
  /** Checked in order before anything else. */
  checks: [value: string | null | undefined, message: string][];
  /** The debug records of the arguments, label and value. */
  arguments: [label: string, value: string][];
  systemPrompt: () => string;
  setupRecords: SetupRecord[];
  /** The system prompt must not be empty. */
  checkSystemPrompt?: boolean;
  /** Appended to the inline history, in order. */
  remembered: string[];
  /** Sent first, for the commands that write into one node. */
  nodeId?: string;
}

function textRequest(request: TextRequest): Promise<RequestOutcome> {
  const tag = `[${request.command}]`;
  return run(tag, async () => {
    for (const [value, message] of request.checks) requireText(value, message);
    for (const [label, value] of request.arguments) void logDebug(`${tag} ${label}: ${value}`);
    const systemPrompt = request.systemPrompt();
    const { selected_model } = useAiSettingsStore.getState();
    for (const label of request.setupRecords) {
      void logDebug(`${tag} ${label}: ${label === "selected_model" ? selected_model : systemPrompt}`);
    }
    if (request.checkSystemPrompt) requireText(systemPrompt, "System prompt is empty");
    const accessToken = await getAccessToken();
    remember(...request.remembered);
    const messages = conversation(systemPrompt);
    const target = request.nodeId === undefined ? {} : { nodeId: request.nodeId };
    await invoke(request.command, {
      ...target,
      messages,
      model: selected_model,
      accessToken,
      listeningEventName: request.listeningEventName,
    });
  });
}

export function requestReplaceContent(
  listeningEventName: string,
  content: string,
  prompt: string,
): Promise<RequestOutcome> {
  return textRequest({
    command: "replace_content",
    listeningEventName,
    checks: [
      [content, "No content to replace"],
      [prompt, "Prompt is empty"],
    ],
    arguments: [
      ["content", content],
      ["prompt", prompt],
    ],
    systemPrompt: getWritingSystemPrompt,
    setupRecords: ["selected_model", "systemPrompt"],
    remembered: [content, prompt],
  });
}

export function requestReplaceSelectedContent(
  listeningEventName: string,
  context: string,
  selected_text: string,
  prompt: string,
): Promise<RequestOutcome> {
  return textRequest({
    command: "replace_selected_content",
    listeningEventName,
    checks: [
      [selected_text, "No selected text"],
      [prompt, "Prompt is empty"],
    ],
    arguments: [
      ["selected_text", selected_text],
      ["prompt", prompt],
    ],
    systemPrompt: () => getMaskSystemPrompt(selected_text),
    setupRecords: ["systemPrompt"],
    checkSystemPrompt: true,
    remembered: [context, prompt],
  });
}

/** The two requests that write a prompt's answer into one node check, log and remember the same. */
function writingIntoNode(nodeId: string, prompt: string) {
  return {
    checks: [
      [nodeId, "Node ID is empty"],
      [prompt, "Prompt is empty"],
    ],
    arguments: [
      ["node_id", nodeId],
      ["prompt", prompt],
    ],
    systemPrompt: getWritingSystemPrompt,
    remembered: [prompt],
  } satisfies Partial<TextRequest>;
}

export function requestInsertContent(
  listeningEventName: string,
  nodeId: string,
  prompt: string,
): Promise<RequestOutcome> {
  return textRequest({
    command: "insert_content",
    listeningEventName,
    ...writingIntoNode(nodeId, prompt),
    setupRecords: ["selected_model"],
    nodeId,
  });
}

export function requestInsertContentBombs(
  listeningEventName: string,
  nodeId: string,
  prompt: string,
): Promise<RequestOutcome> {
  return textRequest({
    command: "insert_content_bombs",
    listeningEventName,
    ...writingIntoNode(nodeId, prompt),
    setupRecords: ["system_prompt", "selected_model"],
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
