// The Markdown reader: CommonMark with the GitHub extensions, compiled into
// the document model. Constructs the model cannot hold are reduced: quotes
// lose their marker, images and rules vanish, links keep text and address.
import type { Nodes, Parent, PhrasingContent, Root, RootContent } from "mdast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import type { DocumentElement, DocumentNode, TextLeaf } from "@/documents/types";
import { createTableSeparator, isTableRow, isTableSeparator, tableRowToTable } from "./table-rows";

interface Marks {
  bold?: true;
  italic?: true;
  url?: string;
}

function leaf(text: string, marks: Marks): TextLeaf {
  const out: TextLeaf = { text };
  if (marks.bold) out.bold = true;
  if (marks.italic) out.italic = true;
  if (marks.url !== undefined) out.url = marks.url;
  return out;
}

function isLeaf(node: DocumentNode): node is TextLeaf {
  return !("children" in node);
}

function withChildren(type: string, children: DocumentNode[]): DocumentElement {
  return { type, children: children.length > 0 ? children : [{ text: "" }] };
}

function sameMarks(leaf: TextLeaf, marks: Marks): boolean {
  return !!leaf.bold === !!marks.bold && !!leaf.italic === !!marks.italic && leaf.url === marks.url;
}

// A line break, soft or hard, is a "\n" in the text of the leaf around it,
// so two words never glue together.
interface InlineState {
  out: TextLeaf[];
  /** The leaf that the last text or line break went into. */
  last: TextLeaf | null;
  afterBreak: boolean;
}

function inlineInto(nodes: PhrasingContent[], marks: Marks, state: InlineState): void {
  for (const node of nodes) {
    switch (node.type) {
      case "text":
        if (state.last && state.afterBreak && sameMarks(state.last, marks)) state.last.text += node.value;
        else state.out.push((state.last = leaf(node.value, marks)));
        state.afterBreak = false;
        break;
      case "break":
        if (state.last && sameMarks(state.last, marks)) state.last.text += "\n";
        else state.out.push((state.last = leaf("\n", marks)));
        state.afterBreak = true;
        break;
      case "inlineCode":
      case "html":
        state.out.push(leaf(node.value, marks));
        state.last = null;
        state.afterBreak = false;
        break;
      case "strong":
        inlineInto(node.children, { ...marks, bold: true }, state);
        break;
      case "emphasis":
        inlineInto(node.children, { ...marks, italic: true }, state);
        break;
      case "link":
        state.last = null;
        inlineInto(node.children, { ...marks, url: node.url }, state);
        state.last = null;
        break;
      case "image":
      case "imageReference":
      case "footnoteReference":
        state.last = null;
        state.afterBreak = false;
        break;
      default:
        if ("children" in node && Array.isArray(node.children)) {
          state.last = null;
          inlineInto(node.children as PhrasingContent[], marks, state);
          state.last = null;
        }
    }
  }
}

function inline(nodes: PhrasingContent[], marks: Marks): TextLeaf[] {
  const state: InlineState = { out: [], last: null, afterBreak: false };
  inlineInto(nodes, marks, state);
  return state.out;
}

// Code and HTML blocks arrive as bare leaves; inside a container they are
// kept as paragraphs holding the literal text, so the text survives a save.
function wrapStrayLeaves(nodes: DocumentNode[]): DocumentNode[] {
  return nodes.map((node) => (isLeaf(node) ? withChildren("p", [node]) : node));
}

class Compiler {
  constructor(private readonly source: string) {}

  // True when the paragraph's own source starts with an unescaped bar, after
  // any bold or italic markers, so "**| a | b |**" is a row while a text such
  // as "\| a \| b \|" written by the file writer stays a paragraph.
  private startsWithBar(node: Nodes): boolean {
    const offset = node.position?.start.offset;
    if (offset === undefined) return true;
    let i = offset;
    while (this.source[i] === "*" || this.source[i] === "_") i++;
    return this.source.charAt(i) === "|";
  }

  blocks(nodes: RootContent[]): DocumentNode[] {
    const out: DocumentNode[] = [];
    for (const node of nodes) out.push(...this.block(node));
    return out;
  }

  block(node: RootContent): DocumentNode[] {
    switch (node.type) {
      case "paragraph": {
        const leaves = inline(node.children, {});
        if (leaves.length === 1 && leaves[0].text !== "" && this.startsWithBar(node)) {
          const text = leaves[0].text;
          if (isTableRow(text)) return [tableRowToTable(text)];
          if (isTableSeparator(text)) return [createTableSeparator()];
        }
        return [withChildren("p", leaves)];
      }
      case "heading": {
        // The model has five heading levels; a sixth-level heading is kept as
        // the lowest one rather than losing its line.
        const level = Math.min(node.depth, 5);
        return [withChildren(`h${level}`, inline(node.children, {}))];
      }
      case "list":
        return [
          withChildren(
            node.ordered ? "ol" : "ul",
            node.children.flatMap((item) => this.block(item)),
          ),
        ];
      case "listItem":
        return [withChildren("li", wrapStrayLeaves(this.blocks(node.children)))];
      case "table":
        return [
          withChildren(
            "table",
            node.children.map((row) =>
              withChildren(
                "tr",
                row.children.map((cell) => withChildren("td", inline(cell.children, {}))),
              ),
            ),
          ),
        ];
      case "code":
      case "html":
        return node.value === "" ? [] : [leaf(node.value, {})];
      case "thematicBreak":
      case "definition":
        return [];
      default:
        if ("children" in node && Array.isArray((node as Parent).children)) {
          return this.blocks((node as Parent).children as RootContent[]);
        }
        if ("value" in node && typeof node.value === "string") return node.value === "" ? [] : [leaf(node.value, {})];
        return [];
    }
  }

  root(root: Root): DocumentNode[] {
    const nodes = this.blocks(root.children);
    if (nodes.length === 1 && isLeaf(nodes[0]) && nodes[0].text !== "") {
      const text = nodes[0].text;
      if (isTableRow(text)) return [tableRowToTable(text)];
      if (isTableSeparator(text)) return [createTableSeparator()];
    }
    return wrapStrayLeaves(nodes);
  }
}

const processor = unified().use(remarkParse).use(remarkGfm);

// The parser's time grows faster than the text in long documents, so a long
// text is read as sections that start at an ATX heading in the first column
// after a blank line: such a line ends every open block (list, quote, table,
// paragraph), so the sections parse exactly as the whole would. Texts with
// constructs that can span that line (code fences, raw HTML blocks) or that
// act across the document (link and footnote definitions) are read whole.
const SPANNING = /(^|\n) {0,3}(`{3,}|~{3,})|<(script|pre|style|textarea)\b|<!--|<\?|<!\[CDATA\[|<![A-Za-z]|(^|\n) {0,3}\[[^\]\n]+\]:/i;
const SECTION_START = /\n[ \t]*\n(?=#{1,6}(?:[ \t]|\n|$))/g;
const SECTION_MIN_LENGTH = 16 * 1024;

export function splitSections(markdown: string): string[] {
  if (markdown.length < SECTION_MIN_LENGTH || SPANNING.test(markdown)) return [markdown];
  const sections: string[] = [];
  let start = 0;
  for (const match of markdown.matchAll(SECTION_START)) {
    const end = match.index + match[0].length;
    if (end - start < SECTION_MIN_LENGTH) continue;
    sections.push(markdown.slice(start, end));
    start = end;
  }
  sections.push(markdown.slice(start));
  return sections;
}

function parseTree(markdown: string): Root {
  return processor.runSync(processor.parse(markdown)) as Root;
}

/** Markdown text → the document's top-level nodes (possibly none), read as one piece. */
export function parseMarkdownWhole(markdown: string): DocumentNode[] {
  return new Compiler(markdown).root(parseTree(markdown));
}

/** Markdown text → the document's top-level nodes (possibly none). */
export function parseMarkdown(markdown: string): DocumentNode[] {
  const sections = splitSections(markdown);
  if (sections.length === 1) return parseMarkdownWhole(markdown);
  const nodes = sections.flatMap((section) => new Compiler(section).blocks(parseTree(section).children));
  return wrapStrayLeaves(nodes);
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
    default:
      element = { type: first.type, children: first.children };
  }
  if (settings?.expires_in) element.expires_in = settings.expires_in;
  return element;
}
