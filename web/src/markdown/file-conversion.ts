// The conversions of Markdown document files, the same whether they run in
// the Markdown worker or on the page: a file's text → the document the
// editor opens, and a document → the file's text.
import { emptyDocument } from "@/documents/constants";
import { normalizeDocumentNodes } from "@/documents/nodes";
import type { DocumentNode } from "@/documents/types";
import { errorText } from "@/lib/errors";
import { parseMarkdown } from "./parse";
import { serializeToMarkdownFile } from "./serialize-file";

/** The document of a Markdown file's text; a text that makes no block gives the empty document. */
export function markdownToDocument(markdown: string): DocumentNode[] {
  const nodes = parseMarkdown(markdown);
  if (nodes.length === 0) return emptyDocument();
  return normalizeDocumentNodes(nodes);
}

// The worker's messages carry strings only: copying a string between threads
// costs far less than copying a tree of records, so a document travels as
// JSON text (made and read with the engine's fast JSON functions). A read
// document comes in pieces of whole top-level nodes, so the page can read one
// per task and never stops for long; the pieces travel end to end in one
// text (`ends` says where each stops), as WebKit copies one long string
// between threads several times faster than a list of shorter ones.
export type MarkdownRequest = { id: number; kind: "read"; text: string } | { id: number; kind: "write"; json: string };

export type MarkdownReply =
  | { id: number; kind: "read"; json: string; ends: number[] }
  | { id: number; kind: "write"; text: string }
  | { id: number; kind: "error"; message: string };

/** The most characters of JSON text in one piece of a read document, unless a single node is longer. */
export const DOCUMENT_PIECE_CHARS = 64 * 1024;

/**
 * The JSON texts of a document's top-level nodes, in order, as arrays of
 * whole nodes of at most `limit` characters each; a node longer than that is
 * a piece of its own. Joined, the arrays are the document.
 */
export function documentPieces(nodes: readonly DocumentNode[], limit = DOCUMENT_PIECE_CHARS): string[] {
  if (nodes.length === 0) return ["[]"];
  // A run of nodes is written with one JSON.stringify (writing node by node
  // and joining the texts costs two to three times as much). How many nodes
  // a piece takes comes from the size of the piece before, aiming a little
  // under the limit; a run that comes out too long is cut in proportion and
  // written again, which is rare.
  const aim = limit * 0.9;
  const pieces: string[] = [];
  let charsPerNode = 0;
  for (let start = 0; start < nodes.length;) {
    let count = charsPerNode > 0 ? Math.max(1, Math.floor(aim / charsPerNode)) : 8;
    for (;;) {
      const run = nodes.slice(start, start + count);
      const json = JSON.stringify(run);
      if (json.length <= limit || run.length === 1) {
        pieces.push(json);
        charsPerNode = json.length / run.length;
        start += run.length;
        break;
      }
      count = Math.max(1, Math.floor((run.length * aim) / json.length));
    }
  }
  return pieces;
}

/** Pieces end to end in one text, and where each ends. */
export function packPieces(pieces: readonly string[]): { json: string; ends: number[] } {
  let end = 0;
  return { json: pieces.join(""), ends: pieces.map((piece) => (end += piece.length)) };
}

/** The pieces of a packed text. */
export function unpackPieces(json: string, ends: readonly number[]): string[] {
  return ends.map((end, i) => json.slice(i === 0 ? 0 : ends[i - 1], end));
}

/** Answers one request; the worker runs it on every message. */
export function answerMarkdownRequest(request: MarkdownRequest): MarkdownReply {
  try {
    if (request.kind === "read")
      return { id: request.id, kind: "read", ...packPieces(documentPieces(markdownToDocument(request.text))) };
    return { id: request.id, kind: "write", text: serializeToMarkdownFile(JSON.parse(request.json) as DocumentNode[]) };
  } catch (error) {
    return { id: request.id, kind: "error", message: errorText(error) };
  }
}
