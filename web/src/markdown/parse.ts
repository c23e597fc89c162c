// The Markdown reader: CommonMark with the GitHub extensions (tables,
// strikethrough, address literals, footnotes, task items), compiled from
// markdown-it's tokens into the document model. Constructs the model cannot
// hold are reduced: quotes lose their marker, images and rules vanish, links
// keep text and address.
import type Token from "markdown-it/lib/token.mjs";
import {
  HEADING_TYPES,
  isLeaf,
  otherElement,
  type DocumentElement,
  type DocumentNode,
  type ElementType,
  type TextLeaf,
} from "@/documents/types";
import { linkAddresses } from "./addresses";
import { parser } from "./rules";
import { createTableSeparator, isTableRow, isTableSeparator, tableRowToTable } from "./table-rows";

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
