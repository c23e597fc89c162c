// Markdown file conversions through the Markdown worker. Where no worker can
// run (no Worker in the page, or its script failed to load) the same
// functions run on the page, so a file always opens and saves.
import type { DocumentNode } from "@/documents/types";
import { errorText } from "@/lib/errors";
import { nextTask } from "@/lib/next-task";
import {
  answerMarkdownRequest,
  markdownToDocument,
  unpackPieces,
  type MarkdownReply,
  type MarkdownRequest,
} from "./file-conversion";
import { serializeToMarkdownFile } from "./serialize-file";

/** How long an answer may take before the request runs on the page instead. */
export const MARKDOWN_WORKER_TIMEOUT_MS = 30_000;

export interface WorkerLike {
  postMessage(message: MarkdownRequest): void;
  onmessage: ((event: MessageEvent<MarkdownReply>) => void) | null;
  onerror: ((event: Event) => void) | null;
  terminate(): void;
}

type WorkerFactory = () => WorkerLike | null;

function defaultFactory(): WorkerLike | null {
  if (typeof Worker === "undefined") return null;
  return new Worker(new URL("./markdown.worker.ts", import.meta.url), {
    type: "module",
    name: "markdown",
  }) as unknown as WorkerLike;
}

interface Pending {
  request: MarkdownRequest;
  resolve: (reply: MarkdownReply) => void;
  timer: ReturnType<typeof setTimeout>;
}

let factory: WorkerFactory = defaultFactory;
let worker: WorkerLike | null = null;
let broken = false;
let nextId = 1;
const pending = new Map<number, Pending>();

function onPage(request: MarkdownRequest): MarkdownReply {
  return answerMarkdownRequest(request);
}

function settle(id: number, reply: MarkdownReply): void {
  const entry = pending.get(id);
  if (!entry) return;
  pending.delete(id);
  clearTimeout(entry.timer);
  entry.resolve(reply);
}

/** The worker could not run: every waiting request runs on the page, and so do later ones. */
function giveUp(reason: string): void {
  if (!broken) console.warn(`[markdown] worker unavailable (${reason}); converting on the page`);
  broken = true;
  worker?.terminate();
  worker = null;
  for (const [id, entry] of [...pending]) settle(id, onPage(entry.request));
}

function currentWorker(): WorkerLike | null {
  if (broken) return null;
  if (worker) return worker;
  try {
    worker = factory();
  } catch (error) {
    worker = null;
    giveUp(errorText(error));
    return null;
  }
  if (!worker) {
    broken = true;
    return null;
  }
  worker.onmessage = (event) => settle(event.data.id, event.data);
  worker.onerror = (event) => {
    event.preventDefault?.();
    giveUp("error event");
  };
  return worker;
}

type RequestBody = { kind: "read"; text: string } | { kind: "write"; json: string };

function ask(target: WorkerLike, request: RequestBody): Promise<MarkdownReply> {
  const full = { ...request, id: nextId++ } as MarkdownRequest;
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      const entry = pending.get(full.id);
      if (entry) settle(full.id, onPage(entry.request));
    }, MARKDOWN_WORKER_TIMEOUT_MS);
    pending.set(full.id, { request: full, resolve, timer });
    try {
      target.postMessage(full);
    } catch (error) {
      giveUp(String(error));
    }
  });
}

function describeReply(reply: MarkdownReply): string {
  return reply.kind === "error" ? reply.message : `unexpected answer "${reply.kind}"`;
}

function unwrap<K extends MarkdownReply["kind"]>(reply: MarkdownReply, kind: K): Extract<MarkdownReply, { kind: K }> {
  if (reply.kind === "error") throw new Error(reply.message);
  if (reply.kind !== kind) throw new Error(`unexpected Markdown worker answer "${reply.kind}"`);
  return reply as Extract<MarkdownReply, { kind: K }>;
}

/** The document of a read answer's pieces, one piece read per task, joined in order. */
export async function joinDocumentPieces(pieces: readonly string[]): Promise<DocumentNode[]> {
  const nodes: DocumentNode[] = [];
  for (let i = 0; i < pieces.length; i++) {
    if (i > 0) await nextTask();
    for (const node of JSON.parse(pieces[i]) as DocumentNode[]) nodes.push(node);
  }
  return nodes;
}

/** The document of a Markdown file's text, read in the worker. */
export async function readMarkdownFile(text: string): Promise<DocumentNode[]> {
  const target = currentWorker();
  if (!target) return markdownToDocument(text);
  const reply = await ask(target, { kind: "read", text });
  if (reply.kind === "read") return joinDocumentPieces(unpackPieces(reply.json, reply.ends));
  // The page runs the same reader: it gives the document, or throws the reader's own error.
  console.warn(`[markdown] the worker could not read the file (${describeReply(reply)}); reading on the page`);
  return markdownToDocument(text);
}

/** The text of a Markdown file for the document, written in the worker. */
export async function writeMarkdownFile(nodes: readonly DocumentNode[]): Promise<string> {
  const target = currentWorker();
  if (!target) return serializeToMarkdownFile(nodes);
  let json: string;
  try {
    json = JSON.stringify(nodes);
  } catch {
    // A document that has no JSON form (a cycle beside its children) is written here.
    return serializeToMarkdownFile(nodes);
  }
  return unwrap(await ask(target, { kind: "write", json }), "write").text;
}

/** Starts the worker ahead of its first request (its script loads and compiles meanwhile). */
export function startMarkdownWorker(): void {
  currentWorker();
}

/** Where the conversions run: "worker" once the worker is started, "page" once it could not be. */
export function markdownConversionPlace(): "worker" | "page" | "not started" {
  if (broken) return "page";
  return worker ? "worker" : "not started";
}

/** Tests: the worker to use from now on (null: none), and a fresh start. */
export function setMarkdownWorkerFactory(next: WorkerFactory | null): void {
  for (const [id, entry] of [...pending]) settle(id, onPage(entry.request));
  worker?.terminate();
  worker = null;
  broken = false;
  factory = next ?? defaultFactory;
}
