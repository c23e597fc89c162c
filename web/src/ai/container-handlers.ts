// The stream handlers that write the answer into a container block (the
// insertion and the short-lived insertion), and what becomes of the
// container when its stream ends.
import { Editor, Element, Node, Path, Transforms } from "slate";
import { useInlineBombsSpeedStore } from "@/ai/settings";
import { findNodeByUuid } from "@/documents/nodes";
import type { DocumentEditor } from "@/documents/types";
import type { EventBatchHandler } from "./channels";
import { applyBatch, insertUnformattedText, isEnd, retypeFinishedLine, splitKeepingNewlines } from "./stream-writing";

function containerPath(editor: DocumentEditor, uuid: string): Path {
  const found = findNodeByUuid(editor, uuid);
  if (!found || !Element.isElement(found[0])) throw new Error(`Container not found: ${uuid}`);
  return found[1];
}

/** Unwraps the container (its children take its place) when it is still there. */
export function unwrapContainer(editor: DocumentEditor, uuid: string): boolean {
  const found = findNodeByUuid(editor, uuid);
  if (!found || !Element.isElement(found[0])) return false;
  Transforms.unwrapNodes(editor, { at: found[1] });
  return true;
}

/** Removes the container with all that was written into it, when it is still there. */
export function removeContainer(editor: DocumentEditor, uuid: string): void {
  const found = findNodeByUuid(editor, uuid);
  if (found && Element.isElement(found[0])) Transforms.removeNodes(editor, { at: found[1] });
}

/**
 * Unwraps a container whose stream ended without its "end" (failed, or cut
 * off): the blocks without text go first (the container's own empty
 * paragraph when nothing came), so no empty block is left where the answer
 * was to be.
 */
export function finishContainer(editor: DocumentEditor, uuid: string): boolean {
  const found = findNodeByUuid(editor, uuid);
  if (!found || !Element.isElement(found[0])) return false;
  const [container, path] = found;
  const children = (container as Element).children;
  if (children.every((child) => Node.string(child) === "")) {
    Transforms.removeNodes(editor, { at: path });
    return true;
  }
  Editor.withoutNormalizing(editor, () => {
    for (let i = children.length - 1; i >= 0; i--) {
      if (Element.isElement(children[i]) && Node.string(children[i]) === "") {
        Transforms.removeNodes(editor, { at: [...path, i] });
      }
    }
  });
  Transforms.unwrapNodes(editor, { at: path });
  return true;
}

function writeIntoContainer(
  editor: DocumentEditor,
  uuid: string,
  delta: string | null | undefined,
  expiresIn?: () => number,
) {
  for (const piece of splitKeepingNewlines(delta)) {
    const point = Editor.end(editor, containerPath(editor, uuid));
    if (piece === "\n") retypeFinishedLine(editor, point, expiresIn?.());
    else insertUnformattedText(editor, piece, point);
  }
}

function containerHandler(editor: DocumentEditor, uuid: string, expiresIn?: () => number): EventBatchHandler {
  return (batch, subscription) => {
    applyBatch(batch, subscription, (payload) => {
      switch (payload.event_type) {
        case "start":
          return;
        case "end":
          unwrapContainer(editor, uuid);
          subscription.unsubscribe();
          return;
        default:
          writeIntoContainer(editor, uuid, payload.delta, expiresIn);
      }
    });
  };
}

export function insertContentEventsHandler(editor: DocumentEditor, uuid: string): EventBatchHandler {
  const handle = containerHandler(editor, uuid);
  return (batch, subscription) => {
    // Missing before anything is applied: the whole batch fails.
    try {
      containerPath(editor, uuid);
    } catch (failure) {
      if (batch.some(isEnd)) subscription.unsubscribe();
      throw failure;
    }
    handle(batch, subscription);
  };
}

export function insertContentBombsEventsHandler(editor: DocumentEditor, uuid: string): EventBatchHandler {
  return (batch, subscription) => {
    const lifetime = useInlineBombsSpeedStore.getState().expiration_time_ms;
    try {
      containerPath(editor, uuid);
      containerHandler(editor, uuid, () => Date.now() + lifetime)(batch, subscription);
    } catch (failure) {
      if (batch.some(isEnd)) subscription.unsubscribe();
      console.error("Error handling insert bombs stream:", failure);
    }
  };
}
