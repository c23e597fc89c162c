// The Markdown writers. `serializeToMarkdown` writes text unchanged (prompts,
// clipboard, placeholders); `serializeToMarkdownFile` escapes what Markdown
// would read as syntax, so that saving a file and loading it keeps the text.
import type { DocumentElement, DocumentNode, TextLeaf } from "@/documents/types";
import { parseMarkdown } from "./parse";

function isLeaf(node: DocumentNode): node is TextLeaf {
  return !("children" in node);
}

const HEADING_PREFIX: Record<string, string> = {
  h1: "# ",
  h2: "## ",
  h3: "### ",
  h4: "#### ",
  h5: "##### ",
};

function leafMarkdown(leaf: TextLeaf): string {
  if (leaf.text === "") return "";
  let out = leaf.text;
  if (leaf.bold) out = `**${out}**`;
  if (leaf.italic) out = `*${out}*`;
  return out;
}

function delimiterRow(table: DocumentElement): string {
  const first = table.children[0];
  const count = first && !isLeaf(first) ? first.children.length : 0;
  return "|" + " --- |".repeat(count) + "\n";
}

function nodeMarkdown(node: DocumentNode, parentType: string | undefined): string {
  if (isLeaf(node)) return leafMarkdown(node);
  const inner = () => node.children.map((child) => nodeMarkdown(child, node.type)).join("");
  switch (node.type) {
    case "p":
      return inner() + "\n\n";
    case "h1":
    case "h2":
    case "h3":
    case "h4":
    case "h5":
      return HEADING_PREFIX[node.type] + inner() + "\n\n";
    case "ul":
    case "ol":
      return inner() + "\n";
    case "li":
      return (parentType === "ul" ? "- " : "1. ") + inner() + "\n";
    case "table": {
      if (node.children.length === 0) return "\n";
      const rows = node.children.map((child) => nodeMarkdown(child, "table"));
      return rows[0] + delimiterRow(node) + rows.slice(1).join("") + "\n";
    }
    case "tr":
      return "|" + inner() + "\n";
    case "td":
      return " " + inner() + " |";
    case "table-separator":
      return "";
    default:
      return inner();
  }
}

/** The Markdown of one node; an item outside a list is numbered. */
export function serializeNodeToMarkdown(node: DocumentNode): string {
  return nodeMarkdown(node, undefined);
}

export function serializeToMarkdown(nodes: readonly DocumentNode[] | null | undefined): string {
  if (!nodes || nodes.length === 0) return "";
  return nodes.map((node) => nodeMarkdown(node, undefined)).join("");
}

/** A copy in which masked text is one "*" per UTF-16 unit, without marks. */
export function maskNode<T extends DocumentNode>(node: T): T {
  if (isLeaf(node)) {
    if (!node.masked || node.text === "") return node;
    const copy: TextLeaf = { ...node, text: "*".repeat(node.text.length) };
    delete copy.bold;
    delete copy.italic;
    delete copy.underline;
    delete copy.masked;
    return copy as T;
  }
  return { ...node, children: node.children.map((child) => maskNode(child)) };
}

export function serializeMaskedToMarkdown(nodes: readonly DocumentNode[] | null | undefined): string {
  if (!nodes || nodes.length === 0) return "";
  return serializeToMarkdown(nodes.map((node) => maskNode(node)));
}

// ---------------------------------------------------------------------------
// The file writer.

// Characters that are syntax wherever they stand.
const SYNTAX_CHARACTERS = new Set(["\\", "*", "_", "`", "[", "]", "<", ">", "|", "~", "&"]);
const WHITESPACE = new Set([" ", "\t"]);
const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;

function isWhitespace(ch: string | undefined): boolean {
  return ch === undefined || /\s/.test(ch);
}

function isPunctuation(ch: string | undefined): boolean {
  return ch !== undefined && (ASCII_PUNCTUATION.test(ch) || /\p{P}|\p{S}/u.test(ch));
}

function entity(ch: string): string {
  return `&#${ch.codePointAt(0)};`;
}

interface Run {
  text: string;
  bold: boolean;
  italic: boolean;
}

interface InlineOptions {
  /** Line breaks are not allowed (headings, table cells): they become blanks. */
  singleLine: boolean;
  /** Escape every "#" (headings would drop a closing run of them). */
  escapeHash: boolean;
}

/** Per character of a block's text: where it stands on its line. */
interface LineContext {
  /** Only blanks before it on its line. */
  atLineStart: Uint8Array;
  /** Only blanks after it on its line. */
  beforeLineEnd: Uint8Array;
  /** Only blanks and then digits before it on its line. */
  afterNumber: Uint8Array;
}

function lineContext(text: string): LineContext {
  const n = text.length;
  const atLineStart = new Uint8Array(n);
  const beforeLineEnd = new Uint8Array(n);
  const afterNumber = new Uint8Array(n);
  let blanksOnly = true;
  let number = false; // blanks, then at least one digit, nothing else
  for (let i = 0; i < n; i++) {
    const ch = text[i];
    if (ch === "\n") {
      blanksOnly = true;
      number = false;
      continue;
    }
    if (blanksOnly) atLineStart[i] = 1;
    if (number) afterNumber[i] = 1;
    const digit = ch >= "0" && ch <= "9";
    if (WHITESPACE.has(ch)) {
      number = false;
    } else if (digit && (blanksOnly || number)) {
      number = true;
      blanksOnly = false;
    } else {
      blanksOnly = false;
      number = false;
    }
  }
  let blanksAfter = true;
  for (let i = n - 1; i >= 0; i--) {
    const ch = text[i];
    if (ch === "\n") {
      blanksAfter = true;
      continue;
    }
    if (blanksAfter) beforeLineEnd[i] = 1;
    if (!WHITESPACE.has(ch)) blanksAfter = false;
  }
  return { atLineStart, beforeLineEnd, afterNumber };
}

/**
 * Escapes a block's text. `text` is the whole block's plain text; the
 * characters from `from` to `to` are written, with the line context taken
 * from the whole text.
 */
function escapeSlice(text: string, ctx: LineContext, from: number, to: number, options: InlineOptions): string {
  // Plain stretches are copied as slices; only characters that need it are rewritten.
  let out = "";
  let plain = from;
  for (let i = from; i < to; i++) {
    const ch = text[i];
    let replacement: string | null = null;
    if (ch === "\n") {
      // A raw line end only between two non-empty lines; otherwise it would
      // end the paragraph or be trimmed away.
      const prev = text[i - 1];
      const next = text[i + 1];
      if (options.singleLine) replacement = " ";
      else if (prev === undefined || prev === "\n" || next === undefined || next === "\n") replacement = "&#10;";
    } else if (ch === " " || ch === "\t") {
      // Blanks at the start or end of a line are trimmed by readers.
      if (ctx.atLineStart[i] || ctx.beforeLineEnd[i]) replacement = entity(ch);
    } else if (
      SYNTAX_CHARACTERS.has(ch) ||
      (ch === "#" && (options.escapeHash || ctx.atLineStart[i])) ||
      (ctx.atLineStart[i] && (ch === "-" || ch === "+" || ch === "=")) ||
      ((ch === "." || ch === ")") && ctx.afterNumber[i])
    ) {
      replacement = "\\" + ch;
    }
    if (replacement !== null) {
      out += text.slice(plain, i) + replacement;
      plain = i + 1;
    }
  }
  return out + text.slice(plain, to);
}

/** Joins neighbouring leaves with the same marks, which Markdown cannot tell apart. */
function runsOf(leaves: readonly TextLeaf[]): Run[] {
  const runs: Run[] = [];
  for (const leaf of leaves) {
    if (leaf.text === "") continue;
    const bold = !!leaf.bold;
    const italic = !!leaf.italic;
    const last = runs[runs.length - 1];
    if (last && last.bold === bold && last.italic === italic) last.text += leaf.text;
    else runs.push({ text: leaf.text, bold, italic });
  }
  return runs;
}

function inlineFile(leaves: readonly TextLeaf[], options: InlineOptions): string {
  const runs = runsOf(leaves);
  const written = writeRuns(runs, options);
  // Two marked runs side by side make delimiter runs that a reader may pair
  // differently; check such text and, if it does not read back, keep the
  // text and drop the marks of each run that follows a marked run.
  const adjacent = runs.some((run, i) => i > 0 && isMarked(run) && isMarked(runs[i - 1]));
  if (!adjacent || readsBackAs(written, runs)) return written;
  const safe = runs.map((run, i) => (i > 0 && isMarked(runs[i - 1]) ? { ...run, bold: false, italic: false } : run));
  return writeRuns(runsOf(safe.map((run) => runLeaf(run))), options);
}

const isMarked = (run: Run) => run.bold || run.italic;

function runLeaf(run: Run): TextLeaf {
  const leaf: TextLeaf = { text: run.text };
  if (run.bold) leaf.bold = true;
  if (run.italic) leaf.italic = true;
  return leaf;
}

function readsBackAs(markdown: string, runs: Run[]): boolean {
  const nodes = parseMarkdown(markdown);
  if (nodes.length !== 1 || !("children" in nodes[0])) return false;
  const leaves = nodes[0].children;
  if (!leaves.every(isLeaf)) return false;
  const back = runsOf(leaves as TextLeaf[]);
  return (
    back.length === runs.length &&
    back.every((run, i) => run.text === runs[i].text && run.bold === runs[i].bold && run.italic === runs[i].italic)
  );
}

function writeRuns(runs: Run[], options: InlineOptions): string {
  const text = runs.map((run) => run.text).join("");
  const ctx = lineContext(text);
  let out = "";
  let offset = 0;
  for (let r = 0; r < runs.length; r++) {
    const run = runs[r];
    const start = offset;
    const end = offset + run.text.length;
    offset = end;
    const marker = (run.bold ? "**" : "") + (run.italic ? "*" : "");
    if (!marker) {
      out += escapeSlice(text, ctx, start, end, options);
      continue;
    }
    // Blanks at the edges go outside the markers, where a reader accepts them.
    let coreStart = start;
    let coreEnd = end;
    while (coreStart < coreEnd && /\s/.test(text[coreStart])) coreStart++;
    while (coreEnd > coreStart && /\s/.test(text[coreEnd - 1])) coreEnd--;
    const before = text[coreStart - 1];
    const after = text[coreEnd];
    const first = text[coreStart];
    const last = text[coreEnd - 1];
    const opens = coreStart < coreEnd && (!isPunctuation(first) || isWhitespace(before) || isPunctuation(before));
    const closes = coreStart < coreEnd && (!isPunctuation(last) || isWhitespace(after) || isPunctuation(after));
    if (!opens || !closes) {
      // The markers would be read as text here; keep the text, drop the marks.
      out += escapeSlice(text, ctx, start, end, options);
      continue;
    }
    const closing = (run.italic ? "*" : "") + (run.bold ? "**" : "");
    out +=
      escapeSlice(text, ctx, start, coreStart, options) +
      marker +
      escapeSlice(text, ctx, coreStart, coreEnd, options) +
      closing +
      escapeSlice(text, ctx, coreEnd, end, options);
  }
  return out;
}

const PARAGRAPH: InlineOptions = { singleLine: false, escapeHash: false };
const SINGLE_LINE: InlineOptions = { singleLine: true, escapeHash: true };

function leavesOf(element: DocumentElement): TextLeaf[] {
  return element.children.filter(isLeaf);
}

function holdsLeaves(element: DocumentElement): boolean {
  return element.children.every(isLeaf);
}

function indentContinuation(text: string, indent: string): string {
  return text
    .split("\n")
    .map((line, i) => (i === 0 || line === "" ? line : indent + line))
    .join("\n");
}

function blockFile(node: DocumentNode, parentType: string | undefined): string {
  if (isLeaf(node)) return node.text === "" ? "" : inlineFile([node], PARAGRAPH) + "\n\n";
  const blocks = () => node.children.map((child) => blockFile(child, node.type)).join("");
  switch (node.type) {
    case "h1":
    case "h2":
    case "h3":
    case "h4":
    case "h5":
    case "h6": {
      const prefix = "#".repeat(Number(node.type.slice(1))) + " ";
      return prefix + inlineFile(leavesOf(node), SINGLE_LINE) + "\n\n";
    }
    case "ul":
    case "ol":
      return node.children.map((child) => blockFile(child, node.type)).join("") + "\n";
    case "li": {
      const marker = parentType === "ul" ? "- " : "1. ";
      const content = holdsLeaves(node) ? inlineFile(leavesOf(node), PARAGRAPH) : blocks().replace(/\n+$/, "");
      return marker + indentContinuation(content, " ".repeat(marker.length)) + "\n";
    }
    case "table": {
      const rows = node.children.filter((child): child is DocumentElement => !isLeaf(child) && child.type === "tr");
      if (rows.length === 0) return "";
      const lines = rows.map(
        (row) =>
          "|" +
          row.children
            .map((cell) => " " + (isLeaf(cell) ? inlineFile([cell], SINGLE_LINE) : inlineFile(leavesOf(cell), SINGLE_LINE)) + " |")
            .join(""),
      );
      const delimiter = "|" + " --- |".repeat(rows[0].children.length);
      return [lines[0], delimiter, ...lines.slice(1)].join("\n") + "\n\n";
    }
    case "table-separator":
      return "";
    default:
      // Paragraphs, and blocks of any other type that hold text, are written
      // as paragraphs so that their line is kept.
      if (holdsLeaves(node)) {
        const text = inlineFile(leavesOf(node), PARAGRAPH);
        return text === "" ? "\n\n" : text + "\n\n";
      }
      return blocks();
  }
}

/** The Markdown text of a document file. */
export function serializeToMarkdownFile(nodes: readonly DocumentNode[] | null | undefined): string {
  if (!nodes || nodes.length === 0) return "";
  return nodes.map((node) => blockFile(node, undefined)).join("");
}
