// The file writer: the Markdown text of a document file. It escapes what
// Markdown would read as syntax and places the bold and italic markers where
// a reader takes them, so that saving a file and loading it keeps the text.
import {
  isLeaf,
  otherElement,
  type DocumentElement,
  type DocumentNode,
  type ElementType,
  type TextLeaf,
} from "@/documents/types";
import { entity, escapeSlice, isPunctuation, isWhitespace, lineContext, type InlineOptions } from "./escape";
import { parseMarkdown } from "./parse";
import { HEADING_PREFIX } from "./serialize";

interface Run {
  text: string;
  bold: boolean;
  italic: boolean;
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

const BOLD = 1;
const ITALIC = 2;

/**
 * The marks of every character, with blanks at the edges of a bold or an
 * italic stretch taken out of it: Markdown markers cannot stand next to a
 * blank on their inner side, so such blanks are written outside them.
 */
function markBits(runs: readonly Run[]): { text: string; bits: Uint8Array } {
  const text = runs.map((run) => run.text).join("");
  const bits = new Uint8Array(text.length);
  let offset = 0;
  for (const run of runs) {
    const value = (run.bold ? BOLD : 0) | (run.italic ? ITALIC : 0);
    if (value) bits.fill(value, offset, offset + run.text.length);
    offset += run.text.length;
  }
  for (const mark of [BOLD, ITALIC]) {
    let i = 0;
    while (i < text.length) {
      if (!(bits[i] & mark)) {
        i++;
        continue;
      }
      let end = i;
      while (end < text.length && bits[end] & mark) end++;
      for (let k = i; k < end && isWhitespace(text[k]); k++) bits[k] &= ~mark;
      for (let k = end - 1; k >= i && isWhitespace(text[k]); k--) bits[k] &= ~mark;
      i = end;
    }
  }
  return { text, bits };
}

/** The runs that Markdown can hold for these leaves: what a save and reload gives. */
export function writableRuns(leaves: readonly TextLeaf[]): Run[] {
  const { text, bits } = markBits(runsOf(leaves));
  const runs: Run[] = [];
  for (let i = 0; i < text.length;) {
    let end = i + 1;
    while (end < text.length && bits[end] === bits[i]) end++;
    runs.push({ text: text.slice(i, end), bold: !!(bits[i] & BOLD), italic: !!(bits[i] & ITALIC) });
    i = end;
  }
  return runs;
}

interface Marker {
  mark: number;
  open: boolean;
  /** The marker that opens or closes the same stretch. */
  span: number;
}

type Piece = { text: string } | { marks: Marker[] };

/**
 * The text with its marks as nested markers: a mark that runs on past a
 * change of the other mark stays open around it, so "**a *b* c**" keeps
 * both marks instead of closing and reopening them.
 */
function markedPieces(text: string, bits: Uint8Array, write: (from: number, to: number) => string): Piece[] {
  const pieces: Piece[] = [];
  const stack: Array<{ mark: number; span: number }> = [];
  let spans = 0;
  const reach = (mark: number, from: number) => {
    let end = from;
    while (end < text.length && bits[end] & mark) end++;
    return end;
  };
  let i = 0;
  while (i <= text.length) {
    const want = i < text.length ? bits[i] : 0;
    const changes: Marker[] = [];
    let keep = 0;
    while (keep < stack.length && want & stack[keep].mark) keep++;
    while (stack.length > keep) changes.push({ ...stack.pop()!, open: false });
    const missing = [BOLD, ITALIC].filter((mark) => want & mark && !stack.some((open) => open.mark === mark));
    missing.sort((a, b) => reach(b, i) - reach(a, i));
    for (const mark of missing) {
      const span = spans++;
      stack.push({ mark, span });
      changes.push({ mark, open: true, span });
    }
    if (changes.length > 0) pieces.push({ marks: changes });
    if (i === text.length) break;
    let end = i + 1;
    while (end < text.length && bits[end] === bits[i]) end++;
    pieces.push({ text: write(i, end) });
    i = end;
  }
  return pieces;
}

function lastCodePoint(s: string): string {
  const low = s.charCodeAt(s.length - 1);
  return low >= 0xdc00 && low <= 0xdfff && s.length > 1 ? s.slice(-2) : s.slice(-1);
}

function firstCodePoint(s: string): string {
  return String.fromCodePoint(s.codePointAt(0)!);
}

/** The marker characters of each stretch: "**" for bold, "*" or "_" for italic. */
function markerTexts(pieces: Piece[], underscores: boolean): Map<number, string> {
  const texts = new Map<number, string>();
  for (const piece of pieces) {
    if (!("marks" in piece)) continue;
    // Italic markers that meet bold markers going the other way would merge
    // with them into one ambiguous run ("*a***b**"); "_" keeps them apart.
    const mixed = piece.marks.some((m) => m.open) && piece.marks.some((m) => !m.open);
    for (const m of piece.marks) {
      if (m.mark === BOLD) texts.set(m.span, "**");
      else if (underscores || mixed) texts.set(m.span, "_");
      else if (!texts.has(m.span)) texts.set(m.span, "*");
    }
  }
  return texts;
}

/**
 * Writes the pieces so that every run of marker characters stands where a
 * reader takes it as opening or closing: a character that keeps it from
 * doing so (a blank on its inner side, a letter beside punctuation) is
 * written as a character reference, which counts as punctuation beside a
 * marker and reads back as the character. Returns the text and whether some
 * run still needs the read-back check (it both opens and closes, or could).
 */
function renderPieces(pieces: Piece[], underscores: boolean): { markdown: string; risky: boolean } {
  const texts = markerTexts(pieces, underscores);
  let risky = false;
  // A character written as a reference changes what the markers on its other
  // side see, so the placing runs again until nothing changes.
  let changed = true;
  for (let pass = 0; changed && pass < 8; pass++) {
    changed = false;
    risky = false;
    for (let p = 0; p < pieces.length; p++) {
      const piece = pieces[p];
      if (!("marks" in piece)) continue;
      const before = pieces[p - 1] as { text: string } | undefined;
      const after = pieces[p + 1] as { text: string } | undefined;
      // Runs of one marker character inside this group.
      const runs: Array<{ ch: string; length: number; opens: boolean; closes: boolean }> = [];
      for (const m of piece.marks) {
        const marker = texts.get(m.span)!;
        const last = runs[runs.length - 1];
        if (last && last.ch === marker[0]) {
          last.length += marker.length;
          if (m.open) last.opens = true;
          else last.closes = true;
        } else runs.push({ ch: marker[0], length: marker.length, opens: m.open, closes: !m.open });
      }
      for (let r = 0; r < runs.length; r++) {
        const run = runs[r];
        let prev = r > 0 ? runs[r - 1].ch : before ? lastCodePoint(before.text) : undefined;
        let next = r + 1 < runs.length ? runs[r + 1].ch : after ? firstCodePoint(after.text) : undefined;
        const left = () => !isWhitespace(next) && (!isPunctuation(next) || isWhitespace(prev) || isPunctuation(prev));
        const right = () => !isWhitespace(prev) && (!isPunctuation(prev) || isWhitespace(next) || isPunctuation(next));
        const canOpen = () => left() && (run.ch === "*" || !right() || isPunctuation(prev));
        const canClose = () => right() && (run.ch === "*" || !left() || isPunctuation(next));
        const encodeNext = () => {
          if (r + 1 < runs.length || !after) return;
          const first = firstCodePoint(after.text);
          after.text = entity(first) + after.text.slice(first.length);
          next = "&";
          changed = true;
        };
        const encodePrev = () => {
          if (r > 0 || !before) return;
          const last = lastCodePoint(before.text);
          before.text = before.text.slice(0, before.text.length - last.length) + entity(last);
          prev = ";";
          changed = true;
        };
        // "_" is also a character of e-mail addresses: the reader would take
        // it as the start of "_name@host" rather than as a marker.
        if (run.ch === "_" && r + 1 === runs.length && after && /^[-.+\w]*@/.test(after.text)) encodeNext();
        if (run.opens && !canOpen()) {
          if (isWhitespace(next)) encodeNext();
          if (!canOpen()) encodePrev();
        }
        if (run.closes && !canClose()) {
          if (isWhitespace(prev)) encodePrev();
          if (!canClose()) encodeNext();
        }
        if (
          (run.opens && !canOpen()) ||
          (run.closes && !canClose()) ||
          (run.opens && run.closes) ||
          (left() && right())
        )
          risky = true;
      }
    }
  }
  let markdown = "";
  for (const piece of pieces) {
    if ("text" in piece) markdown += piece.text;
    else for (const m of piece.marks) markdown += texts.get(m.span)!;
  }
  return { markdown, risky };
}

function inlineFile(leaves: readonly TextLeaf[], options: InlineOptions, attempt = 0): string {
  const runs = runsOf(leaves);
  const { text, bits } = markBits(runs);
  const ctx = lineContext(text);
  const write = (from: number, to: number) => escapeSlice(text, ctx, from, to, options);
  if (!bits.some((b) => b !== 0)) return write(0, text.length);
  const expected = writableRuns(leaves);
  for (const underscores of attempt === 0 ? [false, true] : [false]) {
    const { markdown, risky } = renderPieces(markedPieces(text, bits, write), underscores);
    if (!risky || readsBackAs(markdown, expected, options)) return markdown;
  }
  // The reader would pair these markers differently: keep the text, and
  // the marks of every run that does not touch another marked run; failing
  // that, the text alone.
  const safe = expected.map((run, i, all) =>
    attempt > 0 || (i > 0 && isMarked(all[i - 1])) || (i + 1 < all.length && isMarked(all[i + 1]))
      ? { ...run, bold: false, italic: false }
      : run,
  );
  return inlineFile(safe.map(runLeaf), options, attempt + 1);
}

const isMarked = (run: Run) => run.bold || run.italic;

function runLeaf(run: Run): TextLeaf {
  const leaf: TextLeaf = { text: run.text };
  if (run.bold) leaf.bold = true;
  if (run.italic) leaf.italic = true;
  return leaf;
}

function readsBackAs(markdown: string, runs: Run[], options: InlineOptions): boolean {
  const nodes = parseMarkdown(options.singleLine ? "# " + markdown : markdown);
  if (nodes.length !== 1 || !("children" in nodes[0])) return false;
  const leaves = nodes[0].children;
  if (!leaves.every(isLeaf)) return false;
  const back = runsOf(leaves as TextLeaf[]);
  return (
    back.length === runs.length &&
    back.every((run, i) => run.text === runs[i].text && run.bold === runs[i].bold && run.italic === runs[i].italic)
  );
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

// Two lists of one kind written one after the other would be read as one
// list; a list that follows one of its kind takes the other bullet ("-" or
// "*") or the other number delimiter ("." or ")"), which starts a new list.
const BULLETS = ["- ", "* "];
const NUMBERS = ["1. ", "1) "];

function blocksFile(nodes: readonly DocumentNode[]): string {
  let out = "";
  let previous: { type: ElementType; marker: number } | null = null;
  for (const node of nodes) {
    if (!isLeaf(node) && (node.type === "ul" || node.type === "ol")) {
      const marker: number = previous && previous.type === node.type ? 1 - previous.marker : 0;
      out += listFile(node, marker);
      previous = { type: node.type, marker };
      continue;
    }
    const text = blockFile(node, undefined);
    if (text !== "") previous = null;
    out += text;
  }
  return out;
}

function listFile(list: DocumentElement, marker: number): string {
  const prefix = (list.type === "ul" ? BULLETS : NUMBERS)[marker];
  return list.children.map((child) => itemFile(child, prefix)).join("") + "\n";
}

function itemFile(node: DocumentNode, marker: string): string {
  if (isLeaf(node) || node.type !== "li") return blockFile(node, undefined);
  const content = holdsLeaves(node)
    ? inlineFile(leavesOf(node), PARAGRAPH)
    : blocksFile(node.children).replace(/\n+$/, "");
  return marker + indentContinuation(content, " ".repeat(marker.length)) + "\n";
}

function blockFile(node: DocumentNode, parentType: ElementType | undefined): string {
  if (isLeaf(node)) return node.text === "" ? "" : inlineFile([node], PARAGRAPH) + "\n\n";
  switch (node.type) {
    case "h1":
    case "h2":
    case "h3":
    case "h4":
    case "h5":
      return HEADING_PREFIX[node.type] + inlineFile(leavesOf(node), SINGLE_LINE) + "\n\n";
    case "ul":
    case "ol":
      return listFile(node, 0);
    case "li":
      return itemFile(node, parentType === "ul" ? BULLETS[0] : NUMBERS[0]);
    case "table": {
      const rows = node.children.filter((child): child is DocumentElement => !isLeaf(child) && child.type === "tr");
      if (rows.length === 0) return "";
      const lines = rows.map(
        (row) =>
          "|" +
          row.children
            .map(
              (cell) =>
                " " + (isLeaf(cell) ? inlineFile([cell], SINGLE_LINE) : inlineFile(leavesOf(cell), SINGLE_LINE)) + " |",
            )
            .join(""),
      );
      const delimiter = "|" + " --- |".repeat(rows[0].children.length);
      return [lines[0], delimiter, ...lines.slice(1)].join("\n") + "\n\n";
    }
    case "table-separator":
      return "";
    case "p":
    case "tr":
    case "td":
    case "container":
      return textBlockFile(node);
    default:
      // A block of a type the model does not know is written as these are,
      // so that its line is kept.
      return textBlockFile(otherElement(node));
  }
}

/** A block that holds text is written as a paragraph; one that holds blocks, as its blocks. */
function textBlockFile(node: DocumentElement): string {
  if (holdsLeaves(node)) {
    const text = inlineFile(leavesOf(node), PARAGRAPH);
    return text === "" ? "\n\n" : text + "\n\n";
  }
  return blocksFile(node.children);
}

/** The Markdown text of a document file. */
export function serializeToMarkdownFile(nodes: readonly DocumentNode[] | null | undefined): string {
  if (!nodes || nodes.length === 0) return "";
  return blocksFile(nodes);
}
