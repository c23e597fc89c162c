// The stream handler that writes the answer in place of the selected text,
// and takes it back for the selected text when asked to.
import { Editor, Element, Node, Point, Range, Text, Transforms, type Descendant, type PointRef } from "slate";
import type { Subscription } from "rxjs";
import type { DocumentEditor } from "@/documents/types";
import { useSelectionStore } from "@/stores/selection";
import type { EventBatchHandler, StreamEventPayload } from "./channels";
import { NoAnchorOrFocusFoundError } from "./errors";
import {
  coalesce,
  insertUnformattedText,
  isEnd,
  isUnformatted,
  sameParent,
  splitKeepingNewlines,
} from "./stream-writing";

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
/**
 * Writes the answer in place of the selection. The write position is the
 * stored selection; between records it is held by point refs, so that edits
 * made elsewhere meanwhile move it along. A new selection of the user's
 * becomes the write position; a cleared one stops the writing.
 */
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
