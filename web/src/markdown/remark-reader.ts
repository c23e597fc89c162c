// The reader built on the remark stack (micromark), kept for the tests: the
// reader in parse.ts must give the same documents for the same texts. Too
// slow for long texts (its tokeniser is superlinear on long lists).
import type { Nodes, Parent, PhrasingContent, Root, RootContent } from "mdast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import {
  HEADING_TYPES,
  type DocumentElement,
  type DocumentNode,
  type ElementType,
  type TextLeaf,
} from "@/documents/types";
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

function withChildren(type: ElementType, children: DocumentNode[]): DocumentElement {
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
        return [withChildren(HEADING_TYPES[level - 1], inline(node.children, {}))];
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

/** Markdown text → the document's top-level nodes (possibly none), read as one piece. */
export function parseMarkdownRemark(markdown: string): DocumentNode[] {
  return new Compiler(markdown).root(processor.runSync(processor.parse(markdown)) as Root);
}
