// Rewriting one node of the document: the text leaf at the cursor, or the
// placeholder element of a content badge dropped on the document. Both ask
// "rewrite_node" for one finished text, which arrives whole in the "end"
// record and replaces the node's text.
import { Editor, Path, Transforms } from "slate";
import type { Subscription } from "rxjs";
import { toast } from "sonner";
import { v4 as uuidv4 } from "uuid";
import { getMaskSystemPrompt, getRewriteNodeSystemPrompt } from "@/ai/catalogue";
import { useAiSettingsStore } from "@/ai/settings";
import { findNodeByUuid, getTextNodeAtCursor } from "@/documents/nodes";
import type { DocumentEditor, DocumentElement, DocumentNode, ElementType } from "@/documents/types";
import { i18n } from "@/i18n";
import { invoke } from "@/lib/bridge";
import { logDebug, logError } from "@/lib/log";
import { serializeToMarkdown } from "@/markdown/serialize";
import { getAccessToken } from "./access-token";
import {
  getGenerateElementContentListeningEventName,
  getRewriteTextNodeListeningEventName,
  type EventBatchHandler,
  type StreamEvent,
} from "./channels";
import { failureJson } from "./errors";
import { startStreamCommand } from "./stream-commands";
import { requireText, run, type RequestOutcome } from "./text-requests";

const NODE_NOT_FOUND = "observable.content_event_handlers.rewrite_node.node_not_found";
const SOMETHING_WENT_WRONG = "observable.content_event_handlers.rewrite_node.something_went_wrong";

const isEnd = (event: StreamEvent) => event.payload?.event_type === "end";

function setLoading(editor: DocumentEditor, at: Path, is_loading: boolean): void {
  Transforms.setNodes(editor, { is_loading } as Partial<DocumentNode>, { at });
}

/** Clears the node's loading flag when it is still there (a stream that ended without "end"). */
function clearLoading(editor: DocumentEditor, uuid: string): void {
  const found = findNodeByUuid(editor, uuid);
  if (found && (found[0] as DocumentNode).is_loading) setLoading(editor, found[1], false);
}

function removeNode(editor: DocumentEditor, uuid: string): void {
  const found = findNodeByUuid(editor, uuid);
  if (found) Transforms.removeNodes(editor, { at: found[1] });
}

/**
 * Marks the node as loading at "start" and writes the "end" text, trimmed,
 * as its whole text. An answer that is empty once trimmed keeps the text
 * the node had.
 */
export function rewriteNodeEventsHandler(editor: DocumentEditor, uuid: string): EventBatchHandler {
  return (batch: StreamEvent[], subscription: Subscription) => {
    try {
      Editor.withoutNormalizing(editor, () => {
        void logDebug(`[rewriteNodeEventsHandler] events: ${JSON.stringify(batch)}`);
        for (const event of batch) {
          const found = findNodeByUuid(editor, uuid);
          if (!found) throw new Error(NODE_NOT_FOUND);
          const [, path] = found;
          const type = event.payload?.event_type;
          if (type === "start") {
            setLoading(editor, path, true);
          } else if (type === "end") {
            const text = (event.payload.delta ?? "").trim();
            // A path as the place: the node's whole text goes, the new text takes its place.
            if (text !== "") Transforms.insertText(editor, text, { at: path });
            setLoading(editor, path, false);
            subscription.unsubscribe();
            return;
          }
        }
      });
    } catch (failure) {
      void logError(`[rewriteNodeEventsHandler] error: ${failureJson(failure)}`);
      toast.error(failure instanceof Error ? i18n.t(failure.message) : i18n.t(SOMETHING_WENT_WRONG));
      if (batch.some(isEnd)) subscription.unsubscribe();
    }
  };
}

/** Sends the leaf's text with the rewrite prompt; its answer reaches the channel's handler. */
export function requestRewriteNode(editor: DocumentEditor, text: string, uuid: string): Promise<RequestOutcome> {
  const channel = getRewriteTextNodeListeningEventName(editor.id);
  let settled!: (outcome: RequestOutcome) => void;
  const outcome = new Promise<RequestOutcome>((resolve) => (settled = resolve));
  try {
    const started = startStreamCommand(channel, editor, () => {
      const systemPrompt = getRewriteNodeSystemPrompt();
      const { selected_model } = useAiSettingsStore.getState();
      return {
        handler: rewriteNodeEventsHandler(editor, uuid),
        request: () => {
          const request = run("[rewrite_node]", async () => {
            const accessToken = await getAccessToken();
            const messages = [
              { role: "system", content: systemPrompt },
              { role: "user", content: text },
            ];
            await invoke("rewrite_node", { messages, model: selected_model, accessToken, listeningEventName: channel });
          });
          void request.then(settled);
          return request;
        },
        cleanup: () => clearLoading(editor, uuid),
        takeBack: (target) => clearLoading(target, uuid),
      };
    });
    return started ? outcome : Promise.resolve("failed");
  } catch (failure) {
    void logError(`[rewrite_node] error: ${failureJson(failure)}`);
    return Promise.resolve("failed");
  }
}

/** Rewrites the text leaf at the cursor in place; throws when there is none or it has no uuid. */
export function rewriteCurrentTextNodeCommand(editor: DocumentEditor): void {
  const entry = getTextNodeAtCursor(editor);
  if (!entry) throw new Error("No text node at cursor");
  const [leaf] = entry;
  const uuid = leaf.uuid;
  if (!uuid) throw new Error("Text node has no UUID");
  void requestRewriteNode(editor, leaf.text, uuid);
}

/** Asks for the text hidden behind the placeholder's marks in the document. */
export function generate_element_content(
  listeningEventName: string,
  instruction: string,
  preview_text: string,
  document_markdown: string,
): Promise<RequestOutcome> {
  const tag = "[generate_element_content]";
  return run(tag, async () => {
    requireText(listeningEventName, "Path is empty");
    requireText(instruction, "Instruction is empty");
    void logDebug(`${tag} path: ${listeningEventName}`);
    void logDebug(`${tag} instruction: ${instruction}`);
    const systemPrompt = getMaskSystemPrompt(preview_text);
    const { selected_model } = useAiSettingsStore.getState();
    void logDebug(`${tag} system_prompt: ${systemPrompt}`);
    void logDebug(`${tag} selected_model: ${selected_model}`);
    const accessToken = await getAccessToken();
    const messages = [
      { role: "system", content: systemPrompt },
      { role: "user", content: document_markdown },
      { role: "user", content: instruction },
    ];
    await invoke("rewrite_node", { messages, model: selected_model, accessToken, listeningEventName });
  });
}

/** The element a dropped badge fills: one "*" per UTF-16 code unit of the preview text. */
export function placeholderElement(node_type: ElementType, preview_text: string): DocumentElement {
  return { type: node_type, uuid: uuidv4(), children: [{ text: "*".repeat(preview_text.length) }] };
}

/**
 * Inserts the placeholder as the next sibling of the element dropped on and
 * asks for its content. A failed request removes the placeholder again.
 */
export function generateElementContentCommand(
  editor: DocumentEditor,
  instruction: string,
  preview_text: string,
  path: Path,
  node_type: ElementType,
): void {
  const channel = getGenerateElementContentListeningEventName(editor.id);
  startStreamCommand(channel, editor, () => {
    const placeholder = placeholderElement(node_type, preview_text);
    const uuid = placeholder.uuid!;
    Transforms.insertNodes(editor, placeholder, { at: Path.next(path), select: false });
    const document_markdown = serializeToMarkdown(editor.children as DocumentNode[]);
    return {
      handler: rewriteNodeEventsHandler(editor, uuid),
      request: () => generate_element_content(channel, instruction, preview_text, document_markdown),
      // A failed request takes its placeholder away again: its marks are no text of the writer's.
      cleanup: (outcome) => (outcome === "failed" ? removeNode(editor, uuid) : clearLoading(editor, uuid)),
      takeBack: (target) => removeNode(target, uuid),
    };
  });
}
