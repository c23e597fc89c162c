// What the stream handlers of the text requests share: cutting the streamed
// text at its line ends, retyping a finished line as the block its Markdown
// denotes, applying a batch of records, and writing text without the marks
// of the leaf it lands in.
import { Editor, Element, Node, Path, Point, Text, Transforms } from "slate";
import type { Subscription } from "rxjs";
import type { DocumentEditor } from "@/documents/types";
import { replaceNodeAt, unsetUuid } from "@/editor/operations";
import { parseMarkdownBlock } from "@/markdown/parse";
import type { StreamEvent, StreamEventPayload } from "./channels";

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

export const isEnd = (event: StreamEvent) => event.payload?.event_type === "end";

/**
 * The batch's payloads with each run of text records joined into one, so
 * that a batch of many small pieces is written as one insertion per line.
 * The document comes out the same as when every piece is written alone.
 */
export function coalesce(batch: StreamEvent[]): StreamEventPayload[] {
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
export function applyBatch(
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

export const sameParent = (a: Path, b: Path) => Path.equals(Path.parent(a), Path.parent(b));

/** Members of a leaf that are not formatting: the text, its identity, its loading flag. */
const LEAF_IDENTITY = new Set(["text", "uuid", "is_loading"]);

function formattingOf(leaf: Text): string[] {
  return Object.keys(leaf).filter((key) => !LEAF_IDENTITY.has(key));
}

export const isUnformatted = (node: Node) => Text.isText(node) && formattingOf(node).length === 0;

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
