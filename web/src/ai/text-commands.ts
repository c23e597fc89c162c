// Editor commands of the text requests: each takes what the user asked for
// from the document, prepares where the answer goes, and starts its stream
// through the stream registry (stream-commands.ts) without waiting for it.
import { Element, Node, Path, Range, Text, Transforms, createEditor, type Point } from "slate";
import { toast } from "sonner";
import { v4 as uuidv4 } from "uuid";
import { getFragmentText } from "@/documents/nodes";
import type { DocumentEditor, DocumentElement, DocumentNode } from "@/documents/types";
import { namedErrorText } from "@/lib/errors";
import { logDebug, logError } from "@/lib/log";
import { writeText as writeClipboardText } from "@/lib/platform/clipboard";
import { serializeMaskedToMarkdown, serializeToMarkdown } from "@/markdown/serialize";
import { useNormalizerStore, type NormalizerName } from "@/stores/normalizer";
import {
  getInlineInsertBombsListeningEventName,
  getInlineInsertListeningEventName,
  getSelectionReplacementListeningEventName,
  getTreeReplacementListeningEventName,
  type EventBatchHandler,
} from "./channels";
import { InsertContentInvalidNodeError } from "./errors";
import { startStreamCommand } from "./stream-commands";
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
    void logError(`[insertContentCommand] error: ${namedErrorText(failure)}`);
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
