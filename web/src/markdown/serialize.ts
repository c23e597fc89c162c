// The plain Markdown writer: `serializeToMarkdown` writes text unchanged
// (prompts, clipboard, placeholders). Files are written by serialize-file.ts,
// which escapes what Markdown would read as syntax.
import {
  isLeaf,
  otherElement,
  type DocumentElement,
  type DocumentNode,
  type ElementType,
  type HeadingType,
  type TextLeaf,
} from "@/documents/types";

/** The line start of a heading of each level, for both writers. */
export const HEADING_PREFIX: Record<HeadingType, string> = {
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

function nodeMarkdown(node: DocumentNode, parentType: ElementType | undefined): string {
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
    case "container":
      return inner();
    default:
      // An element of a type the model does not know: its content.
      otherElement(node);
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
