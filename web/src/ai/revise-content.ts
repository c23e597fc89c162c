// The document review: the whole document goes to the suggestion service
// with the revise tools, and every tool call it makes comes back as an "add"
// record that is kept as a revision of this document.
import { toast } from "sonner";
import { useRevisionsStore } from "@/ai/revisions";
import type { DocumentEditor } from "@/documents/types";
import { i18n } from "@/i18n";
import { errorText } from "@/lib/errors";
import { logDebug, logError } from "@/lib/log";
import { getReviseContentListeningEventName, type EventBatchHandler } from "./channels";
import { failureJson } from "./errors";
import { startStreamCommand } from "./stream-commands";
import { requestReviseContent } from "./text-requests";

const HANDLER_TAG = "[reviseContentEventsHandler]";

const BAD_ARGUMENTS = "components.revisions.bad_arguments";

/** A tool call whose arguments are no JSON object: shown translated, logged with the reason. */
class RevisionArgumentsError extends Error {
  reason: string;
  constructor(reason: string) {
    super(BAD_ARGUMENTS);
    this.name = "RevisionArgumentsError";
    this.reason = reason;
  }
}

function parseArguments(text: string | undefined): Record<string, unknown> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text ?? "");
  } catch (failure) {
    throw new RevisionArgumentsError(errorText(failure));
  }
  if (parsed === null || typeof parsed !== "object") {
    throw new RevisionArgumentsError(
      `Cannot create property 'file_path' on ${parsed === null ? "null" : typeof parsed}`,
    );
  }
  return parsed as Record<string, unknown>;
}

/** The batch handler of one review run of this editor. */
export function reviseContentEventsHandler(editor: DocumentEditor): EventBatchHandler {
  return (batch, subscription) => {
    void logDebug(`${HANDLER_TAG} events: ${JSON.stringify(batch)}`);
    let index = 0;
    try {
      for (; index < batch.length; index++) {
        const payload = batch[index].payload;
        if (payload.event_type === "end") {
          subscription?.unsubscribe();
          return;
        }
        if (payload.event_type === "add") {
          const args = parseArguments(payload.function_arguments);
          args.file_path = editor.file_path;
          useRevisionsStore
            .getState()
            .addRevision(payload.function_id ?? "", payload.function_name ?? "", args, editor.file_path);
        }
      }
    } catch (failure) {
      // The rest of the batch is dropped, but an "end" among it still ends the run.
      if (batch.slice(index + 1).some((event) => event.payload.event_type === "end")) subscription?.unsubscribe();
      void logError(`${HANDLER_TAG} error: ${failureJson(failure)}`);
      toast.error(
        failure instanceof Error
          ? i18n.t(failure.message)
          : i18n.t("observable.content_event_handlers.rewrite_node.something_went_wrong"),
      );
    }
  };
}

/** Starts one review run of the document's content (its JSON text); never rejects. */
export async function generate_revisions(editor: DocumentEditor, content: string): Promise<void> {
  const channel = getReviseContentListeningEventName(editor.id);
  // An empty text is refused before anything is subscribed.
  if (content.length === 0) {
    await requestReviseContent(channel, content);
    return;
  }
  await new Promise<void>((resolve) => {
    const subscription = startStreamCommand(channel, null, () => ({
      handler: reviseContentEventsHandler(editor),
      request: () => requestReviseContent(channel, content),
      cleanup: () => undefined,
    }));
    if (subscription) subscription.add(() => resolve());
    else resolve();
  });
}

/** The revise action: reviews the whole document without waiting for the answer. */
export function reviseContentCommand(editor: DocumentEditor): void {
  try {
    void generate_revisions(editor, JSON.stringify(editor.children)).catch(() => undefined);
  } catch {
    // The action never throws.
  }
}
