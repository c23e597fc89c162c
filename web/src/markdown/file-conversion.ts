// The conversions of Markdown document files, the same whether they run in
// the Markdown worker or on the page: a file's text → the document the
// editor opens, and a document → the file's text.
import { emptyDocument } from "@/documents/constants";
import { normalizeDocumentNodes } from "@/documents/nodes";
import type { DocumentNode } from "@/documents/types";
import { parseMarkdown } from "./parse";
import { serializeToMarkdownFile } from "./serialize";

/** The document of a Markdown file's text; a text that makes no block gives the empty document. */
export function markdownToDocument(markdown: string): DocumentNode[] {
  const nodes = parseMarkdown(markdown);
  if (nodes.length === 0) return emptyDocument();
  return normalizeDocumentNodes(nodes);
}

// The worker's messages carry strings only: copying a string between threads
// costs far less than copying a tree of records, so a document travels as
// its JSON text (made and read with the engine's fast JSON functions).
export type MarkdownRequest = { id: number; kind: "read"; text: string } | { id: number; kind: "write"; json: string };

export type MarkdownReply =
  | { id: number; kind: "read"; json: string }
  | { id: number; kind: "write"; text: string }
  | { id: number; kind: "error"; message: string };

/** Answers one request; the worker runs it on every message. */
export function answerMarkdownRequest(request: MarkdownRequest): MarkdownReply {
  try {
    if (request.kind === "read")
      return { id: request.id, kind: "read", json: JSON.stringify(markdownToDocument(request.text)) };
    return { id: request.id, kind: "write", text: serializeToMarkdownFile(JSON.parse(request.json) as DocumentNode[]) };
  } catch (error) {
    return { id: request.id, kind: "error", message: error instanceof Error ? error.message : String(error) };
  }
}
