// The Markdown reader: CommonMark with the GitHub extensions (tables,
// strikethrough, address literals, footnotes, task items), compiled from
// markdown-it's tokens into the document model. Constructs the model cannot
// hold are reduced: quotes lose their marker, images and rules vanish, links
// keep text and address.
import MarkdownIt from "markdown-it";
import type StateInline from "markdown-it/lib/rules_inline/state_inline.mjs";
import type Token from "markdown-it/lib/token.mjs";
import footnote from "markdown-it-footnote";
import {
  HEADING_TYPES,
  isLeaf,
  otherElement,
  type DocumentElement,
  type DocumentNode,
  type ElementType,
  type TextLeaf,
} from "@/documents/types";
import { createTableSeparator, isTableRow, isTableSeparator, tableRowToTable } from "./table-rows";

// ---------------------------------------------------------------------------
// The parser.

const TILDE = 0x7e;
const TILDE_PAIR = 0x7e7e;

/** 1 blank (or line end, or none), 2 punctuation, 0 anything else; by UTF-16 unit, as the GitHub grammar does. */
function characterClass(code: number): number {
  if (Number.isNaN(code) || code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d || code === 0x0c) return 1;
  const ch = String.fromCharCode(code);
  if (/\p{Zs}/u.test(ch)) return 1;
  if (/[\p{P}\p{S}]/u.test(ch)) return 2;
  return 0;
}

// GitHub's strikethrough takes one tilde or two (never more), and an opening
// run pairs only with a closing run of its own length; markdown-it's own rule
// knows pairs only.
function strikethroughTokenize(state: StateInline, silent: boolean): boolean {
  if (silent || state.src.charCodeAt(state.pos) !== TILDE) return false;
  const start = state.pos;
  let end = start;
  while (end < state.posMax && state.src.charCodeAt(end) === TILDE) end++;
  const length = end - start;
  const token = state.push("text", "", 0);
  token.content = state.src.slice(start, end);
  if (length <= 2) {
    const before = characterClass(start > 0 ? state.src.charCodeAt(start - 1) : NaN);
    const after = characterClass(end < state.posMax ? state.src.charCodeAt(end) : NaN);
    state.delimiters.push({
      marker: length === 1 ? TILDE : TILDE_PAIR,
      length: 0,
      token: state.tokens.length - 1,
      end: -1,
      open: after === 0 || (after === 2 && before !== 0),
      close: before === 0 || (before === 2 && after !== 0),
    });
  }
  state.pos = end;
  return true;
}

function strikethroughPairs(state: StateInline, delimiters: StateInline["delimiters"]): void {
  for (const delimiter of delimiters) {
    if ((delimiter.marker !== TILDE && delimiter.marker !== TILDE_PAIR) || delimiter.end === -1) continue;
    const open = state.tokens[delimiter.token];
    const close = state.tokens[delimiters[delimiter.end].token];
    Object.assign(open, { type: "s_open", tag: "s", nesting: 1, markup: open.content, content: "" });
    Object.assign(close, { type: "s_close", tag: "s", nesting: -1, markup: close.content, content: "" });
  }
}

function strikethroughPostProcess(state: StateInline): boolean {
  strikethroughPairs(state, state.delimiters);
  for (const meta of state.tokens_meta) if (meta?.delimiters) strikethroughPairs(state, meta.delimiters);
  return false;
}

function createParser(): MarkdownIt {
  const md = new MarkdownIt("default", { html: true, linkify: false, typographer: false });
  md.use(footnote as unknown as Parameters<MarkdownIt["use"]>[0]);
  // Footnote definitions stay where they stand (their text is kept in place),
  // and GitHub has no inline footnotes.
  md.core.ruler.disable("footnote_tail");
  // As in GitHub's grammar, a footnote definition ends a quote's or a list
  // item's lazy paragraph line as well as a paragraph.
  type BlockRule = Parameters<MarkdownIt["block"]["ruler"]["at"]>[1];
  const blockRules = (md.block.ruler as unknown as { __rules__: Array<{ name: string; fn: BlockRule }> }).__rules__;
  const definition = blockRules.find((rule) => rule.name === "footnote_def")!.fn;
  md.block.ruler.at("footnote_def", definition, { alt: ["paragraph", "reference", "blockquote", "list"] });
  md.inline.ruler.disable("footnote_inline");
  md.disable("strikethrough");
  md.inline.ruler.before("emphasis", "gfm_strikethrough", strikethroughTokenize);
  md.inline.ruler2.before("emphasis", "gfm_strikethrough", strikethroughPostProcess);
  // Link addresses are kept as written (escapes and references decoded),
  // whatever their scheme.
  md.validateLink = () => true;
  md.normalizeLink = (url) => url;
  md.normalizeLinkText = (text) => text;
  // A reference link keeps its text only: it is marked here, where it is
  // told from an inline link (which always ends with its ")").
  type Rule = (state: StateInline, silent: boolean) => boolean;
  const rules = (md.inline.ruler as unknown as { __rules__: Array<{ name: string; fn: Rule }> }).__rules__;
  const link = rules.find((rule) => rule.name === "link")!.fn;
  md.inline.ruler.at("link", (state, silent) => {
    const count = state.tokens.length;
    if (!link(state, silent)) return false;
    if (!silent && state.src.charCodeAt(state.pos - 1) !== 0x29) {
      const open = state.tokens.slice(count).find((token) => token.type === "link_open");
      if (open) open.meta = { reference: true };
    }
    return true;
  });
  return md;
}

const parser = createParser();

// ---------------------------------------------------------------------------
// Address literals in text: "https://…", "www.…" and e-mail addresses, by
// GitHub's rules (the rules of the mdast utility for them, with e-mail
// addresses found after "mailto:" or "xmpp:" too, as GitHub's tokeniser does).

const ADDRESS =
  /(?<![\da-z])(https?:\/\/|www(?=\.))([\w-]*\.[\w\-.]*)([^\t\n\r ]*)|(?<![\w+\-.])([\w+\-.]+)@([\w-]+(?:\.[\w-]+)+)/gi;
const MAY_HOLD_ADDRESS = /[:@]|www\./i;
const TRAILING_PUNCTUATION = /[!"&'),.:;<>?\]}]+$/;

function isCorrectDomain(domain: string): boolean {
  const parts = domain.split(".");
  if (parts.length < 2) return false;
  for (const part of [parts[parts.length - 1], parts[parts.length - 2]]) {
    if (part && (part.includes("_") || !/[\dA-Za-z]/.test(part))) return false;
  }
  return true;
}

/** The address without trailing punctuation, keeping closing brackets that close one of its own. */
function splitTrail(url: string): [string, string] {
  const trailMatch = TRAILING_PUNCTUATION.exec(url);
  if (!trailMatch) return [url, ""];
  let trail = trailMatch[0];
  let head = url.slice(0, url.length - trail.length);
  const count = (text: string, ch: string) => text.split(ch).length - 1;
  const opening = count(head, "(");
  let closing = count(head, ")");
  let index = trail.indexOf(")");
  while (index !== -1 && opening > closing) {
    head += trail.slice(0, index + 1);
    trail = trail.slice(index + 1);
    index = trail.indexOf(")");
    closing++;
  }
  return [head, trail];
}

const PUNCTUATION_OR_SPACE = /[\s\p{P}\p{S}]/u;

/** The addresses in a text, as [start, end, url]. */
function findAddresses(text: string): Array<[number, number, string]> {
  const found: Array<[number, number, string]> = [];
  for (const match of text.matchAll(ADDRESS)) {
    const index = match.index;
    if (match[4] !== undefined) {
      if (/[\d\-_]$/.test(match[5])) continue;
      found.push([index, index + match[0].length, "mailto:" + match[0]]);
      continue;
    }
    if (index > 0 && !PUNCTUATION_OR_SPACE.test(text[index - 1])) continue;
    let protocol = match[1];
    let domain = match[2];
    let prefix = "";
    if (/^w/i.test(protocol)) {
      domain = protocol + domain;
      protocol = "";
      prefix = "http://";
    }
    if (/^[\p{P}\p{S}]/u.test(domain) || !isCorrectDomain(domain)) continue;
    const [url] = splitTrail(domain + match[3]);
    found.push([index, index + protocol.length + url.length, prefix + protocol + url]);
  }
  return found;
}

/** Splits the text leaves (`plain`) that hold address literals into text and link leaves. */
function linkAddresses(leaves: TextLeaf[], plain: Set<TextLeaf>): TextLeaf[] {
  if (!leaves.some((leaf) => plain.has(leaf) && MAY_HOLD_ADDRESS.test(leaf.text))) return leaves;
  const out: TextLeaf[] = [];
  for (const leaf of leaves) {
    const found = plain.has(leaf) && MAY_HOLD_ADDRESS.test(leaf.text) ? findAddresses(leaf.text) : [];
    if (found.length === 0) {
      out.push(leaf);
      continue;
    }
    let at = 0;
    for (const [start, end, url] of found) {
      if (start > at) out.push({ ...leaf, text: leaf.text.slice(at, start) });
      out.push({ ...leaf, text: leaf.text.slice(start, end), url });
      at = end;
    }
    if (at < leaf.text.length) out.push({ ...leaf, text: leaf.text.slice(at) });
  }
  return out;
}

// ---------------------------------------------------------------------------
// The compile step.

function withChildren(type: ElementType, children: DocumentNode[]): DocumentElement {
  return { type, children: children.length > 0 ? children : [{ text: "" }] };
}

// Code and HTML blocks arrive as bare leaves; inside a container they are
// kept as paragraphs holding the literal text, so the text survives a save.
function wrapStrayLeaves(nodes: DocumentNode[]): DocumentNode[] {
  return nodes.map((node) => (isLeaf(node) ? withChildren("p", [node]) : node));
}

/**
 * The leaves of one inline run. Text and line breaks (soft or hard, each a
 * "\n") that follow each other make one leaf; every other construct starts
 * a new one.
 */
function inlineLeaves(tokens: readonly Token[]): TextLeaf[] {
  const out: TextLeaf[] = [];
  const plain = new Set<TextLeaf>();
  let bold = 0;
  let italic = 0;
  const urls: string[] = [];
  const opened: boolean[] = [];
  let references = 0;
  let last: TextLeaf | null = null;
  const make = (text: string): TextLeaf => {
    const leaf: TextLeaf = { text };
    if (bold > 0) leaf.bold = true;
    if (italic > 0) leaf.italic = true;
    if (urls.length > 0) leaf.url = urls[urls.length - 1];
    out.push(leaf);
    return leaf;
  };
  for (const token of tokens) {
    switch (token.type) {
      case "text":
      case "softbreak":
      case "hardbreak": {
        const text = token.type === "text" ? token.content : "\n";
        // Markers that became bold or italic leave empty text behind.
        if (text === "") continue;
        if (last) last.text += text;
        else {
          last = make(text);
          if (urls.length === 0 && references === 0) plain.add(last);
        }
        continue;
      }
      case "code_inline":
      case "html_inline":
        make(token.content);
        break;
      case "strong_open":
        bold++;
        break;
      case "strong_close":
        bold--;
        break;
      case "em_open":
        italic++;
        break;
      case "em_close":
        italic--;
        break;
      case "link_open":
        if (token.meta?.reference) references++;
        else urls.push(token.attrGet("href") ?? "");
        opened.push(!!token.meta?.reference);
        break;
      case "link_close":
        if (opened.pop()) references--;
        else urls.pop();
        break;
      default:
        // Images, footnote references and strikethrough markers add nothing.
        break;
    }
    last = null;
  }
  return linkAddresses(out, plain);
}

const TASK_CHECK = /^\[[ \txX]\](?:[ \t]*\n|[ \t]+\S)/;

/** Drops a task item's check ("[ ]", "[x]") and the blank after it. */
function dropTaskCheck(leaves: TextLeaf[]): void {
  const head = leaves[0];
  head.text = head.text.slice(4);
  if (head.text === "") leaves.shift();
}

interface Frame {
  type: ElementType | "root";
  nodes: DocumentNode[];
  /** A list item that has no content yet. */
  freshItem?: boolean;
  /** A body row's line in the source. */
  line?: number;
}

/** True when the inline source starts with a bar once bold or italic markers are passed. */
function startsWithBar(source: string): boolean {
  let i = 0;
  while (source[i] === "*" || source[i] === "_") i++;
  return source[i] === "|";
}

function literalBlock(content: string): DocumentNode[] {
  const text = content.endsWith("\n") ? content.slice(0, -1) : content;
  return text === "" ? [] : [{ text }];
}

/** The cells of a table row's line, split at every bar that no backslash escapes. */
function rowCells(line: string): string[] {
  const cells: string[] = [];
  let current = "";
  let escaped = false;
  for (const ch of line.trim()) {
    if (ch === "|" && !escaped) {
      cells.push(current);
      current = "";
    } else current += ch;
    escaped = ch === "\\";
  }
  cells.push(current);
  if (cells.length > 0 && cells[0] === "") cells.shift();
  if (cells.length > 0 && cells[cells.length - 1] === "") cells.pop();
  return cells;
}

interface Source {
  /** Line `n` of the text (counted from 0), or undefined past its end. */
  line(n: number): string | undefined;
  env: object;
}

/**
 * The lines of a text by number, found by walking on from the line asked for
 * last: table rows ask in the order of the text, so the text is read once,
 * and no array of every line is made. A line ends at "\r\n", "\r" or "\n".
 */
function lineReader(text: string): (n: number) => string | undefined {
  let number = 0;
  let start = 0;
  const endOf = (from: number): number => {
    for (let i = from; i < text.length; i++) {
      const code = text.charCodeAt(i);
      if (code === 0x0a || code === 0x0d) return i;
    }
    return text.length;
  };
  const next = (end: number): number =>
    text.charCodeAt(end) === 0x0d && text.charCodeAt(end + 1) === 0x0a ? end + 2 : end + 1;
  return (n) => {
    if (n < number) {
      number = 0;
      start = 0;
    }
    while (number < n) {
      if (start > text.length) return undefined;
      start = next(endOf(start));
      number++;
    }
    return start > text.length ? undefined : text.slice(start, endOf(start));
  };
}

/**
 * A body row keeps the cells its line has, as GitHub's grammar reads it:
 * markdown-it pads a short row and drops the cells past the header's count.
 * Only rows of a table that starts in the first column are read again.
 */
function bodyRowCells(cells: DocumentNode[], line: string, source: Source): DocumentNode[] {
  const written = rowCells(line);
  if (written.length <= cells.length) return written.length > 0 ? cells.slice(0, written.length) : cells;
  const extra = written.slice(cells.length).map((cell) => {
    const inline = parser.parseInline(cell.trim(), source.env)[0];
    return withChildren("td", inlineLeaves(inline?.children ?? []));
  });
  return [...cells, ...extra];
}

function compile(tokens: readonly Token[], source: Source): DocumentNode[] {
  const root: Frame = { type: "root", nodes: [] };
  const stack: Frame[] = [root];
  const top = () => stack[stack.length - 1];
  let inBody = false;
  const add = (...nodes: DocumentNode[]) => {
    const frame = top();
    frame.freshItem = false;
    frame.nodes.push(...nodes);
  };
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    switch (token.type) {
      case "paragraph_open": {
        const inline = tokens[++i];
        const leaves = inlineLeaves(inline.children ?? []);
        if (top().freshItem && leaves.length > 0 && TASK_CHECK.test(inline.content)) dropTaskCheck(leaves);
        i++; // paragraph_close
        if (leaves.length === 1 && leaves[0].text !== "" && startsWithBar(inline.content)) {
          const text = leaves[0].text;
          if (isTableRow(text)) {
            add(tableRowToTable(text));
            break;
          }
          if (isTableSeparator(text)) {
            add(createTableSeparator());
            break;
          }
        }
        add(withChildren("p", leaves));
        break;
      }
      case "heading_open": {
        const inline = tokens[++i];
        i++; // heading_close
        // The model has five heading levels; a sixth-level heading is kept as
        // the lowest one rather than losing its line.
        const level = Math.min(Number(token.tag.slice(1)), 5);
        add(withChildren(HEADING_TYPES[level - 1], inlineLeaves(inline.children ?? [])));
        break;
      }
      case "bullet_list_open":
      case "ordered_list_open":
        stack.push({ type: token.type === "bullet_list_open" ? "ul" : "ol", nodes: [] });
        break;
      case "list_item_open":
        stack.push({ type: "li", nodes: [], freshItem: true });
        break;
      case "table_open":
        stack.push({ type: "table", nodes: [] });
        break;
      case "tr_open":
        stack.push({ type: "tr", nodes: [], line: inBody && stack.length === 2 ? token.map?.[0] : undefined });
        break;
      case "tbody_open":
        inBody = true;
        break;
      case "tbody_close":
        inBody = false;
        break;
      case "th_open":
      case "td_open": {
        const inline = tokens[i + 1];
        if (inline?.type === "inline") {
          add(withChildren("td", inlineLeaves(inline.children ?? [])));
          i += 2;
        } else {
          add(withChildren("td", []));
          i += 1;
        }
        break;
      }
      case "blockquote_open":
      case "footnote_reference_open":
        stack.push({ type: "container", nodes: [] });
        break;
      case "tr_close": {
        const frame = stack.pop()!;
        const line = frame.line !== undefined ? source.line(frame.line) : undefined;
        add(withChildren("tr", line !== undefined ? bodyRowCells(frame.nodes, line, source) : frame.nodes));
        break;
      }
      case "bullet_list_close":
      case "ordered_list_close":
      case "table_close": {
        const frame = stack.pop()!;
        if (frame.type !== "root") add(withChildren(frame.type, frame.nodes));
        break;
      }
      case "list_item_close": {
        const frame = stack.pop()!;
        add(withChildren("li", wrapStrayLeaves(frame.nodes)));
        break;
      }
      case "blockquote_close":
      case "footnote_reference_close": {
        const frame = stack.pop()!;
        if (frame.nodes.length > 0) add(...frame.nodes);
        break;
      }
      case "code_block":
      case "fence":
      case "html_block": {
        const nodes = literalBlock(token.content);
        if (nodes.length > 0) add(...nodes);
        break;
      }
      default:
        // Rules, link definitions, table sections: nothing of their own.
        break;
    }
  }
  const nodes = root.nodes;
  if (nodes.length === 1 && isLeaf(nodes[0]) && nodes[0].text !== "") {
    const text = nodes[0].text;
    if (isTableRow(text)) return [tableRowToTable(text)];
    if (isTableSeparator(text)) return [createTableSeparator()];
  }
  return wrapStrayLeaves(nodes);
}

/** Markdown text → the document's top-level nodes (possibly none). */
export function parseMarkdown(markdown: string): DocumentNode[] {
  const env = {};
  const tokens = parser.parse(markdown, env);
  return compile(tokens, { line: lineReader(markdown), env });
}

/** The `type` of every element in the list and below it, a parent before its children. */
export function collectNodeTypes(nodes: readonly DocumentNode[]): string[] {
  const out: string[] = [];
  const visit = (list: readonly DocumentNode[]) => {
    for (const node of list) {
      if (!isLeaf(node)) {
        out.push(node.type);
        visit(node.children);
      }
    }
  };
  visit(nodes);
  return out;
}

export interface MarkdownBlockSettings {
  expires_in?: number;
}

/** One streamed line → one element, or null when the line makes none. */
export function parseMarkdownBlock(line: string, settings?: MarkdownBlockSettings): DocumentElement | null {
  const nodes = parseMarkdown(line);
  const first = nodes.find((node): node is DocumentElement => !isLeaf(node));
  if (!first) return null;
  let element: DocumentElement;
  switch (first.type) {
    case "table":
      element = { type: "table", children: first.children };
      break;
    case "tr":
      element = { type: "table", children: [first] };
      break;
    case "table-separator":
      element = createTableSeparator();
      break;
    case "h1":
    case "h2":
    case "h3":
    case "h4":
    case "h5":
    case "p":
    case "ol":
    case "ul":
    case "li":
    case "td":
    case "container":
      element = { type: first.type, children: first.children };
      break;
    default: {
      const other = otherElement(first);
      element = { type: other.type, children: other.children };
    }
  }
  if (settings?.expires_in) element.expires_in = settings.expires_in;
  return element;
}
