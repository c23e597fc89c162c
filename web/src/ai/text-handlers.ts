// Stream handlers of the four text requests: each writes the batches of its
// channel into one editor's document as they arrive. Finished lines become
// the blocks their Markdown denotes.
import { Editor, Element, Node, Path, Point, Range, Text, Transforms, type Descendant, type PointRef } from "slate";
import type { Subscription } from "rxjs";
import { useInlineBombsSpeedStore } from "@/ai/settings";
import { findNodeByUuid } from "@/documents/nodes";
import type { DocumentEditor } from "@/documents/types";
import { replaceNodeAt, unsetUuid } from "@/editor/operations";
import { logDebug } from "@/lib/log";
import { parseMarkdownBlock } from "@/markdown/parse";
import { useSelectionStore } from "@/stores/selection";
import type { EventBatchHandler, StreamEvent, StreamEventPayload } from "./channels";
import { NoAnchorOrFocusFoundError } from "./errors";

/** The text cut at every "\n", each "\n" a piece of its own; empty pieces dropped. */
export function splitKeepingNewlines(text: string | null | undefined): string[] {
  if (!text) return [];
  return text.split(/(\n)/).filter((piece) => piece !== "");
}

/**
 * Ends the line being written at `point`: the block is split there (always,
 * so the stream goes on in a new block of the same type), and a line that is
 * not blank is replaced by the block its Markdown denotes.
 */
export function retypeFinishedLine(editor: DocumentEditor, point: Point, expires_in?: number): void {
  const [leaf] = Editor.leaf(editor, point);
  let line = leaf.text;
  // A "\r\n" line end: the carriage return goes, so both line ends give the same blocks.
  if (line.endsWith("\r") && point.offset > 0) {
    Transforms.delete(editor, { at: { anchor: { path: point.path, offset: point.offset - 1 }, focus: point } });
    line = Editor.leaf(editor, point.path)[0].text;
    point = Editor.end(editor, point.path);
  }
  const block = Editor.above(editor, {
    at: point,
    match: (n) => Element.isElement(n) && Editor.isBlock(editor, n),
    mode: "lowest",
  });
  if (!block) return;
  const [, blockPath] = block;
  Transforms.splitNodes(editor, { at: point, always: true });
  unsetUuid(editor, Path.next(blockPath));
  if (line.trim() === "") return;
  const element = parseMarkdownBlock(line, expires_in === undefined ? undefined : { expires_in });
  if (element) replaceNodeAt(editor, blockPath, element);
}

const isEnd = (event: StreamEvent) => event.payload?.event_type === "end";

/**
 * The batch's payloads with each run of text records joined into one, so
 * that a batch of many small pieces is written as one insertion per line.
 * The document comes out the same as when every piece is written alone.
 */
function coalesce(batch: StreamEvent[]): StreamEventPayload[] {
  const out: StreamEventPayload[] = [];
  for (const event of batch) {
    const payload = event.payload ?? {};
    const isText = payload.event_type !== "start" && payload.event_type !== "end";
    const last = out[out.length - 1];
    if (isText && last && last.event_type !== "start" && last.event_type !== "end") {
      out[out.length - 1] = { event_type: "update", delta: (last.delta ?? "") + (payload.delta ?? "") };
    } else {
      out.push(isText ? { event_type: "update", delta: payload.delta ?? "" } : payload);
    }
  }
  return out;
}

/**
 * Applies a batch record by record. When a record fails, the rest is not
 * applied, but an "end" among the batch still ends the subscription before
 * the failure goes on.
 */
function applyBatch(
  batch: StreamEvent[],
  subscription: Subscription,
  apply: (payload: StreamEventPayload) => void,
): void {
  try {
    for (const payload of coalesce(batch)) apply(payload);
  } catch (failure) {
    if (batch.some(isEnd)) subscription.unsubscribe();
    throw failure;
  }
}

function containerPath(editor: DocumentEditor, uuid: string): Path {
  const found = findNodeByUuid(editor, uuid);
  if (!found || !Element.isElement(found[0])) throw new Error(`Container not found: ${uuid}`);
  return found[1];
}

const sameParent = (a: Path, b: Path) => Path.equals(Path.parent(a), Path.parent(b));

/** Members of a leaf that are not formatting: the text, its identity, its loading flag. */
const LEAF_IDENTITY = new Set(["text", "uuid", "is_loading"]);

function formattingOf(leaf: Text): string[] {
  return Object.keys(leaf).filter((key) => !LEAF_IDENTITY.has(key));
}

const isUnformatted = (node: Node) => Text.isText(node) && formattingOf(node).length === 0;

/**
 * Writes streamed text at the point without formatting: an answer's text
 * carries only what its own Markdown makes of it, never the marks of the
 * leaf it lands in (the emptied first block of a rewritten document, or the
 * text around a rewritten selection). At the edge of a formatted leaf the
 * text joins the unformatted leaf beside it; otherwise it is written and its
 * formatting removed from it. Gives the point right after the written text.
 */
export function insertUnformattedText(editor: DocumentEditor, text: string, at: Point): Point {
  const [leaf] = Editor.leaf(editor, at);
  if (!isUnformatted(leaf)) {
    const before = at.offset === 0 ? Editor.previous(editor, { at: at.path, match: Text.isText }) : undefined;
    if (before && sameParent(before[1], at.path) && isUnformatted(before[0])) {
      at = { path: before[1], offset: (before[0] as Text).text.length };
    }
  }
  const start = Editor.pointRef(editor, at, { affinity: "backward" });
  const end = Editor.pointRef(editor, at, { affinity: "forward" });
  Transforms.insertText(editor, text, { at });
  const keys = formattingOf(Editor.leaf(editor, end.current!)[0]);
  if (keys.length > 0) {
    Transforms.unsetNodes(editor, keys, {
      at: { anchor: start.current!, focus: end.current! },
      match: Text.isText,
      split: true,
    });
  }
  start.unref();
  return end.unref()!;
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

/** The same place, at the end of the leaf before when it is the start of a leaf. */
function leanLeft(editor: DocumentEditor, point: Point): Point {
  if (point.offset > 0) return point;
  const previous = Editor.previous(editor, { at: point.path, match: Text.isText });
  if (!previous || !sameParent(previous[1], point.path)) return point;
  return { path: previous[1], offset: (previous[0] as { text: string }).text.length };
}

/** The same place, at the start of the leaf after when it is the end of a leaf. */
function leanRight(editor: DocumentEditor, point: Point): Point {
  const [leaf] = Editor.leaf(editor, point);
  if (point.offset < leaf.text.length) return point;
  const next = Editor.next(editor, { at: point.path, match: Text.isText });
  if (!next || !sameParent(next[1], point.path)) return point;
  return { path: next[1], offset: 0 };
}

/**
 * Deletes the range and gives the point where it was. Leaves emptied by the
 * deletion are normalised away, so the point is followed from the leaves
 * beside the range; when nothing of the block is left, its start.
 */
function deleteRange(editor: DocumentEditor, range: { anchor: Point; focus: Point }): Point | null {
  const [start, end] = Range.edges(range);
  const block = Editor.above(editor, {
    at: start,
    match: (n) => Element.isElement(n) && Editor.isBlock(editor, n),
    mode: "lowest",
  });
  const blockRef = block ? Editor.pathRef(editor, block[1]) : null;
  const left = Editor.pointRef(editor, leanLeft(editor, start), { affinity: "backward" });
  const right = Editor.pointRef(editor, leanRight(editor, end), { affinity: "forward" });
  Transforms.delete(editor, { at: range });
  const fromLeft = left.unref();
  const fromRight = right.unref();
  const blockPath = blockRef?.unref();
  if (fromLeft) return fromLeft;
  if (fromRight) return fromRight;
  return blockPath && Node.has(editor, blockPath) ? Editor.start(editor, blockPath) : null;
}

/**
 * Writes the answer in place of the selection. The write position is the
 * stored selection; between records it is held by point refs, so that edits
 * made elsewhere meanwhile move it along. A new selection of the user's
 * becomes the write position; a cleared one stops the writing.
 */
/**
 * Puts a removed fragment back at the point. Plain text of one leaf is typed
 * back into the leaf there when that one is plain too, so the block is one
 * leaf again as before.
 */
function putBack(editor: DocumentEditor, fragment: Descendant[], at: Point): void {
  const texts = [...Node.texts({ children: fragment } as unknown as Node)].map(([text]) => text);
  const single = fragment.length === 1 && texts.length === 1 && isUnformatted(texts[0]);
  if (single && isUnformatted(Editor.leaf(editor, at)[0])) {
    Transforms.insertText(editor, texts[0].text, { at });
  } else {
    Transforms.insertFragment(editor, fragment, { at });
  }
}

export interface SelectionReplacementState {
  /**
   * Set once the stream has begun: puts back the selected text in place of
   * what was written, in the editor (and the writing ends), or in `target`, a
   * copy of its document (and the writing goes on).
   */
  rollback?: (target?: DocumentEditor) => void;
}

export function replaceSelectionEventsHandler(
  editor: DocumentEditor,
  state: SelectionReplacementState = {},
): EventBatchHandler {
  let anchorRef: PointRef | null = null;
  let focusRef: PointRef | null = null;
  let stored: { anchor: Point; focus: Point } | null = null;
  let removed: Descendant[] | null = null;
  let written = 0;

  const release = () => {
    anchorRef?.unref();
    focusRef?.unref();
    anchorRef = focusRef = null;
  };
  const hold = (anchor: Point, focus: Point) => {
    release();
    anchorRef = Editor.pointRef(editor, anchor, { affinity: "backward" });
    focusRef = Editor.pointRef(editor, focus, { affinity: "forward" });
  };
  const store = (anchor: Point, focus: Point) => {
    stored = { anchor, focus };
    useSelectionStore.getState().setSelection(anchor, focus, editor.file_path);
  };
  /** The write position: the refs while the stored selection is still ours, else the user's new one. */
  const position = (): { anchor: Point; focus: Point } => {
    const selection = useSelectionStore.getState();
    if (!selection.anchor || !selection.focus || selection.file_path !== editor.file_path) {
      throw new NoAnchorOrFocusFoundError();
    }
    const ours = stored && Point.equals(selection.anchor, stored.anchor) && Point.equals(selection.focus, stored.focus);
    if (!ours || !anchorRef || !focusRef) hold(selection.anchor, selection.focus);
    const anchor = anchorRef!.current;
    const focus = focusRef!.current;
    if (!anchor || !focus) throw new NoAnchorOrFocusFoundError();
    return { anchor, focus };
  };

  const apply = (payload: StreamEventPayload, subscription: Subscription) => {
    if (payload.event_type === "end") {
      // An empty answer keeps the text it was to replace.
      const at = anchorRef?.current;
      if (written === 0 && removed && removed.length > 0 && at) {
        Transforms.insertFragment(editor, removed, { at });
      }
      release();
      state.rollback = undefined;
      subscription.unsubscribe();
      return;
    }
    const { anchor, focus } = position();
    if (payload.event_type === "start") {
      console.debug("start");
      console.debug("anchor", anchor);
      console.debug("current_focus", focus);
      const range = { anchor, focus };
      removed = Point.equals(anchor, focus) ? null : Node.fragment(editor, range);
      written = 0;
      const start = deleteRange(editor, range);
      if (!start) throw new NoAnchorOrFocusFoundError();
      hold(start, start);
      store(start, start);
      state.rollback = (target = editor) => {
        const from = anchorRef?.current;
        const to = focusRef?.current;
        if (from && to) {
          if (!Point.equals(from, to)) Transforms.delete(target, { at: { anchor: from, focus: to } });
          if (removed && removed.length > 0) putBack(target, removed, from);
        }
        if (target !== editor) return;
        release();
        state.rollback = undefined;
      };
      return;
    }
    for (const piece of splitKeepingNewlines(payload.delta)) {
      if (piece === "\n") continue;
      insertUnformattedText(editor, piece, focusRef!.current!);
      written += piece.length;
      store(anchorRef!.current!, focusRef!.current!);
    }
  };

  return (batch, subscription) => {
    try {
      for (const payload of coalesce(batch)) apply(payload, subscription);
    } catch (failure) {
      if (batch.some(isEnd)) {
        release();
        subscription.unsubscribe();
      }
      console.error("insert text error", failure);
    }
  };
}

/** What a whole-document replacement keeps to undo itself. */
export interface TreeReplacementState {
  /** The document as it was at "start", until the stream has ended well. */
  snapshot: Descendant[] | null;
}

/** Puts back the document as it was before the replacement. */
export function restoreDocument(editor: DocumentEditor, snapshot: Descendant[]): void {
  Transforms.deselect(editor);
  Editor.withoutNormalizing(editor, () => {
    for (let i = editor.children.length - 1; i >= 0; i--) Transforms.removeNodes(editor, { at: [i] });
    Transforms.insertNodes(editor, snapshot, { at: [0], select: false });
  });
}

/** Empties the document; its first block stays, emptied, with its type. */
export function resetEditor(editor: DocumentEditor): void {
  void logDebug(`[resetEditor] editor: ${JSON.stringify(editor.children)}`);
  Transforms.deselect(editor);
  Editor.withoutNormalizing(editor, () => {
    for (let i = editor.children.length - 1; i >= 1; i--) Transforms.removeNodes(editor, { at: [i] });
    const first = editor.children[0];
    if (!first) {
      Transforms.insertNodes(editor, { type: "p", children: [{ text: "" }] }, { at: [0], select: false });
    } else if (Element.isElement(first) && first.children.some((child) => Element.isElement(child))) {
      // A list or a table kept as the first block would put the answer
      // inside it: the emptied document is one empty paragraph then.
      replaceNodeAt(editor, [0], { type: "p", children: [{ text: "" }] });
    } else {
      Transforms.delete(editor, { at: Editor.range(editor, [0]) });
    }
  });
}

function isEmptyDocument(editor: DocumentEditor): boolean {
  return Node.string(editor) === "";
}

export function replaceTreeEvenctsHandler(
  editor: DocumentEditor,
  state: TreeReplacementState = { snapshot: null },
): EventBatchHandler {
  const apply = (payload: StreamEventPayload, subscription: Subscription) => {
    switch (payload.event_type) {
      case "start":
        state.snapshot ??= editor.children;
        resetEditor(editor);
        return;
      case "end":
        // An empty answer keeps the text it was to replace.
        if (state.snapshot && isEmptyDocument(editor)) restoreDocument(editor, state.snapshot);
        state.snapshot = null;
        subscription.unsubscribe();
        return;
      default:
        for (const piece of splitKeepingNewlines(payload.delta)) {
          const point = Editor.end(editor, []);
          if (piece === "\n") retypeFinishedLine(editor, point);
          else insertUnformattedText(editor, piece, point);
        }
    }
  };
  return (batch, subscription) => {
    try {
      for (const payload of coalesce(batch)) apply(payload, subscription);
    } catch (failure) {
      if (batch.some(isEnd)) subscription.unsubscribe();
      console.error("replaceTreeEvenctsHandler error", failure);
    }
  };
}
