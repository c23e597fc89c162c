// Editor commands of the text requests: each takes what the user asked for
// from the document, prepares where the answer goes, subscribes to its
// channel and starts the request without waiting for it.
import { Element, Node, Path, Range, Text, Transforms, createEditor, type Point } from "slate";
import type { Subscription } from "rxjs";
import { toast } from "sonner";
import { v4 as uuidv4 } from "uuid";
import { getFragmentText } from "@/documents/nodes";
import type { DocumentEditor, DocumentElement, DocumentNode } from "@/documents/types";
import { i18n } from "@/i18n";
import { logDebug, logError } from "@/lib/log";
import { writeText as writeClipboardText } from "@/lib/platform/clipboard";
import { serializeMaskedToMarkdown, serializeToMarkdown } from "@/markdown/serialize";
import { useNormalizerStore, type NormalizerName } from "@/stores/normalizer";
import {
  EVENT_BUFFER_MS,
  createEventObservable,
  getInlineInsertBombsListeningEventName,
  getInlineInsertListeningEventName,
  getSelectionReplacementListeningEventName,
  getTreeReplacementListeningEventName,
  subscribeEventBatches,
  type EventBatchHandler,
} from "./channels";
import { openActionStep, type ActionStep, type TakeBack } from "./action-step";
import { InsertContentInvalidNodeError } from "./errors";
import { useLoadingIndicatorStore } from "./loading-indicator";
import {
  requestInsertContent,
  requestInsertContentBombs,
  requestReplaceContent,
  requestReplaceSelectedContent,
  type RequestOutcome,
} from "./text-requests";
import {
  finishContainer,
  insertContentBombsEventsHandler,
  insertContentEventsHandler,
  removeContainer,
} from "./container-handlers";
import { replaceSelectionEventsHandler, type SelectionReplacementState } from "./selection-handler";
import { replaceTreeEvenctsHandler, restoreDocument, type TreeReplacementState } from "./tree-handler";

export { resetEditor } from "./tree-handler";

/**
 * How long after the command's answer its last records have surely reached
 * the handler: they were received before the answer, so the window that
 * holds them closes within one window's length.
 */
export const SETTLE_FLUSH_MS = EVENT_BUFFER_MS + 50;

// Channels with a stream running, each with the document it writes into
// (null for a stream that changes no document). The channel name is per
// action and per document, and its records carry nothing that tells two
// streams apart; and two streams writing into one document would pull its
// blocks from under each other.
const running = new Map<string, string | null>();

export function isStreamRunning(channel: string): boolean {
  return running.has(channel);
}

/** Whether an AI action is writing into the document of this editor id. */
export function isDocumentBeingWritten(documentId: string): boolean {
  for (const writing of running.values()) if (writing === documentId) return true;
  return false;
}

/**
 * False, with the toast, when a request of this kind already runs on this
 * document, or when `writesInto` is given and any AI action is writing into
 * that document.
 */
export function claimChannel(channel: string, writesInto: string | null = null): boolean {
  if (running.has(channel) || (writesInto !== null && isDocumentBeingWritten(writesInto))) {
    toast.error(i18n.t("services.suggestions.request_in_progress"));
    return false;
  }
  running.set(channel, writesInto);
  return true;
}

/** Gives the channel back when the request it was claimed for never started. */
export function releaseChannel(channel: string): void {
  running.delete(channel);
}

/** The stream of an AI command: the handler of its records, its request, and its cleanup. */
export interface StreamParts {
  handler: EventBatchHandler;
  request: () => Promise<RequestOutcome>;
  /** Runs when the request has failed, or answered and no "end" followed. */
  cleanup: (outcome: RequestOutcome) => void;
  /**
   * Takes back what the stream has written so far from its editor, when the
   * writer undoes while it writes, or from a copy of the document, for a save
   * while it writes. Without it the document is put back as it was before the
   * command; with it, what the writer changed meanwhile stays. It changes
   * nothing but the document it is given.
   */
  takeBack?: TakeBack;
}

/**
 * How every AI command starts: claims the channel (see claimChannel; null
 * when it is taken), prepares the command (`prepare` reads the document and
 * may change it, and returns the stream's parts), then starts the stream.
 * With the editor it writes into, everything the command and its stream
 * write is one step of that editor's undo history, recorded once the stream
 * is done; undo while it writes ends the stream and takes back what it
 * wrote. When preparing or starting throws, the channel is given back and
 * the failure goes on to the caller.
 */
export function startStreamCommand(
  channel: string,
  writesInto: DocumentEditor | null,
  prepare: () => StreamParts,
): Subscription | null {
  if (!claimChannel(channel, writesInto?.id ?? null)) return null;
  let stop = () => undefined as void;
  let parts: StreamParts | null = null;
  const step = writesInto
    ? openActionStep(
        writesInto,
        () => {
          parts?.takeBack?.(writesInto);
          stop();
        },
        (target) => parts?.takeBack?.(target),
      )
    : null;
  try {
    parts = step ? step.write(prepare) : prepare();
    const started = startStream(channel, parts, step);
    stop = started.stop;
    return started.subscription;
  } catch (failure) {
    releaseChannel(channel);
    step?.close();
    throw failure;
  }
}

/**
 * Subscribes the handler to the channel, starts the request, and cleans up
 * when it has failed, or answered and no "end" followed: `cleanup` runs, the
 * subscription ends, and the loading panel no longer waits for an end that
 * will not come. The action's step closes when the subscription has ended.
 * A stream stopped by undo keeps its channel until its request has settled,
 * so the rest of its records reach no later request's handler.
 */
function startStream(
  channel: string,
  { handler, request, cleanup }: StreamParts,
  step: ActionStep | null,
): { subscription: Subscription; stop: () => void } {
  const write = step ? step.write.bind(step) : <T>(run: () => T) => run();
  let stopped = false;
  const subscription = subscribeEventBatches(createEventObservable(channel), (batch, own) =>
    write(() => handler(batch, own)),
  );
  subscription.add(() => {
    if (!stopped) running.delete(channel);
    step?.close();
  });
  let cleaned = false;
  const finish = (outcome: RequestOutcome) => {
    if (subscription.closed) return;
    cleaned = true;
    write(() => cleanup(outcome));
    subscription.unsubscribe();
  };
  // Records received before the answer are applied first: they reach the
  // handler within one window.
  void request().then((outcome) => {
    setTimeout(() => {
      if (stopped) running.delete(channel);
      finish(outcome);
      // The loading channel's records of this stream have arrived by now too.
      if (cleaned) useLoadingIndicatorStore.getState().setIsLoading(false);
    }, SETTLE_FLUSH_MS);
  });
  const stop = () => {
    stopped = true;
    subscription.unsubscribe();
  };
  return { subscription, stop };
}

function errorText(failure: unknown): string {
  if (failure instanceof Error) return `${failure.name}: ${failure.message}`;
  return String(failure);
}

/** The lowest element that holds both ends of the selection (not the document itself). */
export function findPromptBlock(editor: DocumentEditor): [DocumentElement, Path] {
  const { selection } = editor;
  if (!selection) throw new InsertContentInvalidNodeError("No valid prompt element node found");
  let path = Path.common(selection.anchor.path, selection.focus.path);
  while (path.length > 0 && !Element.isElement(Node.get(editor, path))) path = path.slice(0, -1);
  if (path.length === 0) throw new InsertContentInvalidNodeError("No valid prompt element node found");
  return [Node.get(editor, path) as DocumentElement, path];
}

function newContainer(): DocumentElement {
  return { type: "container", uuid: uuidv4(), children: [{ type: "p", children: [{ text: "" }] }] };
}

interface InsertionKind {
  tag: string;
  channel: (id: string) => string;
  handler: (editor: DocumentEditor, uuid: string) => EventBatchHandler;
  request: (channel: string, nodeId: string, prompt: string) => Promise<RequestOutcome>;
  logPrompt: boolean;
}

function startInsertion(editor: DocumentEditor, kind: InsertionKind): void {
  const [promptNode, promptPath] = findPromptBlock(editor);
  const channel = kind.channel(editor.id);
  void logDebug(`${kind.tag} editor children: ${JSON.stringify(editor.children)}`);
  void logDebug(`${kind.tag} prompt_node: ${JSON.stringify(promptNode)}`);
  startStreamCommand(channel, editor, () => {
    const container = newContainer();
    const uuid = container.uuid!;
    if (kind.logPrompt) console.debug("container_node_uuid", uuid);
    Transforms.insertNodes(editor, container, { at: promptPath, select: false });
    const prompt = Node.string(promptNode);
    if (kind.logPrompt) void logDebug(`${kind.tag} prompt: ${prompt}`);
    return {
      handler: kind.handler(editor, uuid),
      request: () => kind.request(channel, uuid, prompt),
      // The text that came before a failure stays, but no empty block is left
      // where the answer was to go: with nothing written, the container goes.
      cleanup: () => finishContainer(editor, uuid),
      takeBack: (target) => removeContainer(target, uuid),
    };
  });
}

export function insertContentCommand(editor: DocumentEditor): void {
  try {
    startInsertion(editor, {
      tag: "[insertContentCommand]",
      channel: getInlineInsertListeningEventName,
      handler: insertContentEventsHandler,
      request: requestInsertContent,
      logPrompt: true,
    });
  } catch (failure) {
    void logError(`[insertContentCommand] error: ${errorText(failure)}`);
    toast.error(failure instanceof InsertContentInvalidNodeError ? failure.message : "An unknown error occurred");
  }
}

/** As insertContentCommand, with lines that expire; its failures reach the caller. */
export function insertContentBombsCommand(editor: DocumentEditor): void {
  startInsertion(editor, {
    tag: "[insertContentBombsCommand]",
    channel: getInlineInsertBombsListeningEventName,
    handler: insertContentBombsEventsHandler,
    request: requestInsertContentBombs,
    logPrompt: false,
  });
}

/** Rewrites the whole document by the instruction; the document changes when the stream starts. */
export function replaceContentCommand(editor: DocumentEditor, instruction: string): void {
  const content = serializeToMarkdown(editor.children as DocumentNode[]);
  const channel = getTreeReplacementListeningEventName(editor.id);
  console.debug("[replaceContentCommand] listening_event_name", channel);
  startStreamCommand(channel, editor, () => {
    const state: TreeReplacementState = { snapshot: null };
    return {
      handler: replaceTreeEvenctsHandler(editor, state),
      request: () => requestReplaceContent(channel, content, instruction),
      cleanup: () => {
        // The stream failed after it had emptied the document: put it back.
        if (state.snapshot) restoreDocument(editor, state.snapshot);
        state.snapshot = null;
      },
      takeBack: (target) => {
        if (state.snapshot) restoreDocument(target, state.snapshot);
        if (target === editor) state.snapshot = null;
      },
    };
  });
}

/** The top-level blocks around the selection's anchor: `before` blocks before it, `after` after. */
export function getContextWindow(editor: DocumentEditor, before = 3, after = 3): DocumentNode[] {
  const children = editor.children as DocumentNode[];
  if (!editor.selection) return children;
  const index = editor.selection.anchor.path[0];
  return children.slice(Math.max(0, index - before), Math.min(children.length - 1, index + after) + 1);
}

export function serializeContextWindow(editor: DocumentEditor, before = 3, after = 3): string {
  return serializeMaskedToMarkdown(getContextWindow(editor, before, after));
}

/**
 * The context of a selection rewrite: the blocks around the range with the
 * selected text masked. The mark is set on a scratch copy of the document,
 * so the document itself is never marked, split or saved by it.
 */
function maskedContext(editor: DocumentEditor, range: Range): string {
  const scratch = createEditor();
  scratch.children = editor.children;
  Transforms.setNodes(scratch, { masked: true }, { at: range, match: Text.isText, split: true });
  const [start, end] = Range.edges(range);
  scratch.selection = { anchor: start, focus: end };
  return serializeContextWindow(scratch as DocumentEditor);
}

/** Rewrites the selected text by the instruction; the text changes when the stream starts. */
export function replaceSelectedContentCommand(
  editor: DocumentEditor,
  anchor: Point,
  focus: Point,
  instruction: string,
): void {
  const channel = getSelectionReplacementListeningEventName(editor.id);
  startStreamCommand(channel, editor, () => {
    const range = { anchor, focus };
    const selected_text = getFragmentText(editor, range);
    const context = maskedContext(editor, range);
    // Through the editor's own selection change, so the stored selection
    // covers the selected text again.
    Transforms.select(editor, range);
    editor.setSelection(range);
    console.debug("entire_content", context);
    const state: SelectionReplacementState = {};
    return {
      handler: replaceSelectionEventsHandler(editor, state),
      request: () => requestReplaceSelectedContent(channel, context, selected_text, instruction),
      // A failed stream gives the selected text back in place of its part answer.
      cleanup: (outcome) => {
        if (outcome === "failed") state.rollback?.();
      },
      takeBack: (target) => state.rollback?.(target),
    };
  });
}

export async function copyAsMarkdown(editor: DocumentEditor): Promise<void> {
  const markdown = serializeToMarkdown(editor.children as DocumentNode[]);
  void logDebug(`[copyAsMarkdown] content: ${markdown}`);
  await writeClipboardText(markdown);
}

export function toggleNormalizerCommand(_editor: DocumentEditor, normalizer: NormalizerName): void {
  useNormalizerStore.getState().toggleNormalizer(normalizer);
}
