// Document files: JSON node arrays (any extension but Markdown's) and
// Markdown text ("md", "markdown"). Every disk access goes through the
// shell's file-system commands.
import { emptyDocument } from "@/documents/constants";
import { normalizeDocumentNodes } from "@/documents/nodes";
import type { DocumentElement, DocumentNode } from "@/documents/types";
import { errorText } from "@/lib/errors";
import { nextTask } from "@/lib/next-task";
import { markOpen } from "@/lib/open-marks";
import { readTextFile, writeTextFile } from "@/lib/platform/fs";
import { markdownToDocument } from "@/markdown/file-conversion";
import { readMarkdownFile, writeMarkdownFile } from "@/markdown/off-thread";
import { serializeToMarkdownFile } from "@/markdown/serialize-file";
import { isMarkdownFile } from "@/workspace/paths";

export { getBaseName, getExtension, isJsonFile, isMarkdownFile, splitPath } from "@/workspace/paths";

/** The translation keys an InvalidDocumentError carries as its message. */
export const INVALID_DOCUMENT_KEYS = {
  not_json: "services.files_service.errors.invalid_document.not_json",
  not_a_node_list: "services.files_service.errors.invalid_document.not_a_node_list",
  entry_not_a_node: "services.files_service.errors.invalid_document.entry_not_a_node",
  neither_element_nor_leaf: "services.files_service.errors.invalid_document.neither_element_nor_leaf",
  leaf_at_top_level: "services.files_service.errors.invalid_document.leaf_at_top_level",
  not_utf8: "services.files_service.errors.invalid_document.not_utf8",
} as const;

export type InvalidDocumentKey = (typeof INVALID_DOCUMENT_KEYS)[keyof typeof INVALID_DOCUMENT_KEYS];

/** A document file that does not hold a document. Its message is a translation key; `detail` says where. */
export class InvalidDocumentError extends Error {
  readonly detail: string | undefined;

  constructor(key: InvalidDocumentKey, detail?: string) {
    super(key);
    this.name = "InvalidDocumentError";
    this.detail = detail;
  }
}

function isEmptyValue(value: unknown): boolean {
  if (value === null || typeof value === "boolean" || typeof value === "number") return true;
  if (value === "") return true;
  if (Array.isArray(value)) return value.length === 0;
  if (typeof value === "object") return Object.keys(value as object).length === 0;
  return false;
}

function checkNodes(nodes: unknown[], where: string): void {
  for (const node of nodes) {
    if (typeof node !== "object" || node === null || Array.isArray(node)) {
      throw new InvalidDocumentError(INVALID_DOCUMENT_KEYS.entry_not_a_node, where);
    }
    const record = node as Record<string, unknown>;
    if (Array.isArray(record.children)) {
      checkNodes(record.children, where + " > element");
    } else if (typeof record.text !== "string") {
      throw new InvalidDocumentError(INVALID_DOCUMENT_KEYS.neither_element_nor_leaf, where);
    }
  }
}

/**
 * Reads the text of a JSON document file. Empty forms give the empty document;
 * anything that is not a list of nodes throws, so that the caller never
 * replaces a file it could not read.
 */
export function parseJsonDocument(text: string): DocumentNode[] {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  if (body.trim() === "") return emptyDocument();
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch (error) {
    throw new InvalidDocumentError(INVALID_DOCUMENT_KEYS.not_json, errorText(error));
  }
  if (isEmptyValue(value)) return emptyDocument();
  if (!Array.isArray(value)) {
    throw new InvalidDocumentError(INVALID_DOCUMENT_KEYS.not_a_node_list);
  }
  const nodes = normalizeDocumentNodes(value);
  if (nodes.length === 0) return emptyDocument();
  checkNodes(nodes, "top level");
  for (const node of nodes) {
    if (!Array.isArray((node as DocumentElement).children)) {
      throw new InvalidDocumentError(INVALID_DOCUMENT_KEYS.leaf_at_top_level);
    }
  }
  return nodes;
}

/** The characters of a long JSON document parsed in one task. */
export const JSON_PIECE_CHARS = 256 * 1024;

/**
 * The texts of a JSON list's entries in runs of about `limit` characters (a
 * longer entry is a run of its own), each run without the list's brackets;
 * null when the text is not one list (or not one that this simple reading
 * cuts correctly): a whole parse then tells what is wrong with it.
 */
export function jsonListRuns(body: string, limit = JSON_PIECE_CHARS): string[] | null {
  let i = 0;
  const blank = (c: number) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
  while (i < body.length && blank(body.charCodeAt(i))) i++;
  if (body.charCodeAt(i) !== 0x5b /* [ */) return null;
  const runs: string[] = [];
  let start = ++i;
  let depth = 0;
  for (; i < body.length; i++) {
    const c = body.charCodeAt(i);
    if (c === 0x22 /* " */) {
      // To the string's closing quote: one that no backslash escapes.
      for (i++; i < body.length; i++) {
        const d = body.charCodeAt(i);
        if (d === 0x5c /* \ */) i++;
        else if (d === 0x22) break;
      }
    } else if (c === 0x5b || c === 0x7b /* { */) depth++;
    else if (c === 0x5d /* ] */ || c === 0x7d /* } */) {
      if (depth > 0) {
        depth--;
        continue;
      }
      if (c !== 0x5d) return null;
      const last = body.slice(start, i);
      // A list that ends in a comma, or with nothing after a cut, is no JSON.
      if (last.trim() === "" && runs.length > 0) return null;
      runs.push(last);
      for (i++; i < body.length; i++) if (!blank(body.charCodeAt(i))) return null;
      return runs;
    } else if (c === 0x2c /* , */ && depth === 0 && i - start >= limit) {
      runs.push(body.slice(start, i));
      start = i + 1;
    }
  }
  return null;
}

/**
 * As `parseJsonDocument`, for a long text: its list is parsed a run of
 * entries per task, so frames go on in between. Whatever this reading cannot
 * take in runs (a text that is no list, an entry that does not parse) is
 * parsed whole, as a short text is, and fails with the same reason.
 */
export async function parseJsonDocumentInSlices(text: string, limit = JSON_PIECE_CHARS): Promise<DocumentNode[]> {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const runs = jsonListRuns(body, limit);
  if (runs === null || runs.length < 2) return parseJsonDocument(text);
  const nodes: DocumentNode[] = [];
  let leafAtTop = false;
  for (let i = 0; i < runs.length; i++) {
    if (i > 0) await nextTask();
    let entries: unknown;
    try {
      entries = JSON.parse("[" + runs[i] + "]");
    } catch {
      return parseJsonDocument(text);
    }
    const normal = normalizeDocumentNodes(entries as unknown[]);
    checkNodes(normal, "top level");
    for (const node of normal) {
      if (!Array.isArray((node as DocumentElement).children)) leafAtTop = true;
      nodes.push(node);
    }
  }
  if (leafAtTop) throw new InvalidDocumentError(INVALID_DOCUMENT_KEYS.leaf_at_top_level);
  return nodes.length === 0 ? emptyDocument() : nodes;
}

/** Compact JSON: no white space, members in the order the records hold them. */
export function serializeJsonDocument(nodes: readonly DocumentNode[]): string {
  return JSON.stringify(nodes);
}

export { markdownToDocument };

/**
 * A document file's text. A file that is not UTF-8 (a byte-order mark is
 * fine) is not opened: read with replacement characters, its next save would
 * destroy the bytes that did not decode.
 */
export function readDocumentText(path: string): Promise<string> {
  return readTextFile(path, { refuseInvalid: () => new InvalidDocumentError(INVALID_DOCUMENT_KEYS.not_utf8) });
}

export async function loadJsonDocument(path: string): Promise<DocumentNode[]> {
  return parseJsonDocument(await readDocumentText(path));
}

/**
 * The characters up to which a document's text is read at once, in the task
 * that took it in: reading it costs less than a frame, and less than handing
 * it to the Markdown worker and back.
 */
export const SHORT_DOCUMENT_CHARS = 32 * 1024;

/** The document of a Markdown file's text: a short one read here, a longer one in the Markdown worker. */
function readMarkdownText(text: string): Promise<DocumentNode[]> {
  return text.length <= SHORT_DOCUMENT_CHARS ? Promise.resolve(markdownToDocument(text)) : readMarkdownFile(text);
}

/** Reads a Markdown file; a long text is converted in the Markdown worker. */
export async function loadMarkdownDocument(path: string): Promise<DocumentNode[]> {
  return readMarkdownText(await readDocumentText(path));
}

export function loadDocument(path: string): Promise<DocumentNode[]> {
  return isMarkdownFile(path) ? loadMarkdownDocument(path) : loadJsonDocument(path);
}

/** The document held by `text`, read as the path's extension says. */
export async function parseDocumentText(path: string, text: string): Promise<DocumentNode[]> {
  if (isMarkdownFile(path)) return readMarkdownText(text);
  return text.length <= SHORT_DOCUMENT_CHARS ? parseJsonDocument(text) : parseJsonDocumentInSlices(text);
}

/**
 * Loads the document and answers the text it was read from as well. A long
 * text is parsed in a later task than the one that took in and decoded the
 * file's bytes: for a long document each of them is work enough for one task.
 */
export async function readDocument(path: string): Promise<{ text: string; nodes: DocumentNode[] }> {
  const text = await readDocumentText(path);
  markOpen("read");
  if (text.length > SHORT_DOCUMENT_CHARS) await nextTask();
  return { text, nodes: await parseDocumentText(path, text) };
}

// Writes of one path run one after another, in the order they were asked for,
// so a slow earlier write never lands after a later one.
const writeQueues = new Map<string, Promise<void>>();
// Writes that have reached the disk call and not yet ended.
const writesRunning = new Set<Promise<void>>();

/** Where a write asked for before a rename, move or delete goes: a new path, or null for nowhere. */
export type PathMapping = (path: string) => string | null;

interface PathChange {
  done: Promise<void>;
  mapping: PathMapping;
}

// The rename, move or delete under way, if any; writes wait for it to end.
let currentChange: PathChange | null = null;
let changes: Promise<void> = Promise.resolve();

async function writeNow(path: string, text: string): Promise<void> {
  let target: string | null = path;
  while (currentChange) {
    const change: PathChange = currentChange;
    await change.done;
    target = change.mapping(target);
    if (target === null) return;
  }
  const running = writeTextFile(target, text);
  const settled = running.catch(() => undefined);
  writesRunning.add(settled);
  void settled.then(() => writesRunning.delete(settled));
  return running;
}

// The text may still be in the making (a Markdown file's text comes from the
// worker); its write keeps its place in the queue all the same.
export function writeFile(path: string, text: string | Promise<string>): Promise<void> {
  const previous = writeQueues.get(path) ?? Promise.resolve();
  if (typeof text !== "string") text.catch(() => undefined);
  const next = previous
    .catch(() => undefined)
    .then(() => text)
    .then((ready) => writeNow(path, ready));
  const settled = next.catch(() => undefined);
  writeQueues.set(path, settled);
  void settled.then(() => {
    if (writeQueues.get(path) === settled) writeQueues.delete(path);
  });
  return next;
}

/**
 * Runs a rename, move or delete with document writes held: writes already on
 * their way to the disk finish first, writes asked for meanwhile wait, and
 * once `change` has succeeded they go where its mapping sends them (a moved
 * document's new path, or nowhere for a deleted one), so no write recreates or
 * overwrites an old path. Changes run one after another.
 */
export function changePaths<T>(change: () => Promise<{ result: T; mapping: PathMapping }>): Promise<T> {
  const run = changes.then(async () => {
    let release!: () => void;
    const pending: PathChange = { done: new Promise<void>((r) => (release = r)), mapping: (p) => p };
    currentChange = pending;
    try {
      await Promise.all([...writesRunning]);
      const { result, mapping } = await change();
      pending.mapping = mapping;
      return result;
    } finally {
      currentChange = null;
      release();
    }
  });
  changes = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

export function documentFileText(path: string, nodes: readonly DocumentNode[]): string {
  return isMarkdownFile(path) ? serializeToMarkdownFile(nodes) : serializeJsonDocument(nodes);
}

/** Writes the whole document anew: Markdown for a Markdown path, compact JSON for every other. */
export function saveDocument(path: string, nodes: readonly DocumentNode[]): Promise<void> {
  return saveDocumentText(path, nodes).written;
}

/** As `saveDocument`, and answers the text being written too. */
export function saveDocumentText(
  path: string,
  nodes: readonly DocumentNode[],
): { text: Promise<string>; written: Promise<void> } {
  if (isMarkdownFile(path)) {
    const text = writeMarkdownFile(nodes);
    return { text, written: writeFile(path, text) };
  }
  const json = serializeJsonDocument(nodes);
  return { text: Promise.resolve(json), written: writeFile(path, json) };
}
